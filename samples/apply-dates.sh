#!/usr/bin/env bash
# Gives the copies of the sample files in DIR the dates that samples/dates.txt records (git keeps no
# file dates, and MAPDUPE ranks duplicates by date). Every file listed must be in DIR.
#   bash samples/apply-dates.sh DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
while read -r name date time; do
  case "$name" in '' | '#'*) continue ;; esac
  if [ ! -f "$dir/$name" ]; then
    echo "$0: $dir/$name is missing" >&2
    exit 1
  fi
  touch -m -d "$date $time" "$dir/$name"
done <"$(dirname "$0")/dates.txt"
