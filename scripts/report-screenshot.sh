#!/usr/bin/env bash
# Makes docs/report.png, the README's picture of the report page, from the bundled samples: the
# maptool of a build tree writes the page for a dated copy of samples/maps in a fresh temporary
# directory, and the headless browser (chromium-headless-shell, as scripts/setup-debian.sh installs
# it, or SOLMARK_BROWSER) takes a 1280 x 1500 screenshot of it. Run it again whenever the page
# changes; the checkout is touched only at OUTPUT.
#
# Usage: bash scripts/report-screenshot.sh [BUILD_DIR [OUTPUT]]   (default build/release, docs/report.png)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
output=${2:-docs/report.png}
if [ ! -x "$build/tools/maptool/maptool" ]; then
  echo "$0: no maptool in $build (build it first)" >&2
  exit 1
fi
maptool=$(realpath "$build/tools/maptool/maptool")
# The page's pictures are encoded by the codec plug-in, which a build tree keeps in its plug-in directory.
for dir in "$build"/lib/*/solmark-tools; do
  [ -z "${SOLMARK_PLUGIN_DIR:-}" ] && [ -e "$dir/libsolmark-codec.so" ] && SOLMARK_PLUGIN_DIR=$(realpath "$dir") && export SOLMARK_PLUGIN_DIR
done
browser=${SOLMARK_BROWSER:-$(command -v chromium-headless-shell || command -v chromium || true)}
if [ -z "$browser" ]; then
  echo "$0: no headless browser (bash scripts/setup-debian.sh installs chromium-headless-shell)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/maps" "$work/profile"
cp samples/maps/* "$work/maps/"
# The samples' dates in one time zone, so the page shows the same dates wherever it is made.
export TZ=UTC
bash samples/apply-dates.sh "$work/maps"
(cd "$work/maps" && "$maptool" report -o "$work/report.html" . >/dev/null)

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars "--user-data-dir=$work/profile"
       --window-size=1280,1500 --virtual-time-budget=10000 "--screenshot=$work/report.png")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
HOME=$work/profile "$browser" "${flags[@]}" "file://$work/report.html" >/dev/null 2>&1
cp "$work/report.png" "$output"
echo "Wrote $output" >&2
