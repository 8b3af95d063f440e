// Retiring and deleting files in the current directory: a retired file keeps its base name and gets
// the first free extension of "old", "001" .. "999"; a map is deleted outright only by the unattended
// clean-up. Each operation writes its one console line. Relies on platform/files.h for presence
// (open for reading), rename (never replaces) and delete (refuses read-only files).
#ifndef MAPDUPE_FILE_RETIREMENT_H_
#define MAPDUPE_FILE_RETIREMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "mapdupe/catalogue.h"
#include "platform/console.h"

namespace mapdupe {

// Retires the file name. Absent (cannot be opened for reading): writes name + " not found" and
// renames nothing. Otherwise renames it to base + "." + the first free candidate (a candidate that is
// another name of this very file, as a retirement cut short between its link and its unlink leaves
// it, counts as free: the retirement is finished) and writes
// base "." extension " renamed to " base "." candidate. When .old and .001 to .999 are all present it
// stops the program with error 2 before renaming anything or writing a line; a refused rename stops
// it with the platform's error number.
void RetireFile(std::string_view name, platform::Console& console);

// The name the unattended deletion of a catalogued map reports: "MAP" + number + ".ega" for a
// canonical number text, else the found name.
std::string DeletionName(const MapEntry& entry);
// The line of that deletion: DeletionName + " deleted" when the file was deleted, else
// "Unable to delete " + DeletionName.
std::string DeletionLine(const MapEntry& entry, bool deleted);

// The unattended deletion of a catalogued map: deletes the file the scan read (entry.found_name).
// The line names "MAP" + number + ".ega" for a canonical number text, else the found name. Just
// before the deletion the file under the found name, in its own letters, must still be the one the
// scan read (entry.identity: the same file, size and time); otherwise it counts as a refused
// deletion, so that no other file (one differing only in case, or one put in its place since the
// scan) is deleted.
// Returns true when the file was deleted.
bool DeleteCataloguedMap(const MapEntry& entry, platform::Console& console);

// The review's retirement of a catalogued map and its data file. Canonical number text: the map file
// the scan read is retired under the name "map" + number + ".ega", then "sol" + number + ".dat".
// Otherwise the found name itself is retired, then "sol" + number text + ".dat". A found name that no
// longer holds the file the scan read (gone, or replaced since; tested again just before the rename)
// is " not found", whatever else now differs from it only in case. The data file is then retired as
// ever when nothing holds the map's name; when another file does (in any letter case), the data file
// belongs to it and stays, with the line "sol" + number text + ".dat kept: " + map name + " was
// replaced" (a data file that is not there is " not found" as ever).
void RetireCataloguedMap(const MapEntry& entry, platform::Console& console);

}  // namespace mapdupe

#endif  // MAPDUPE_FILE_RETIREMENT_H_
