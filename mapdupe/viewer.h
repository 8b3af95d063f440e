// The viewing cycle: shows the members of a duplicate group one at a time, full-screen in the
// graphics mode of each map's resolution, with a caption; Enter steps to the next member (cycling),
// any other key returns to text mode. Changes neither the group nor the catalogue.
#ifndef MAPDUPE_VIEWER_H_
#define MAPDUPE_VIEWER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_unit.h"
#include "mapdupe/catalogue.h"

namespace mapdupe {

// The caption of a map: resolution name + "  MAP" + number + "  " + name.
std::string MapCaption(const MapEntry& entry);

// Left pixel column that centres a text of length characters on the current mode's width.
uint16_t CentredColumn(const display::DisplayUnit& unit, size_t length);

// The map alone, as the viewer puts it on the screen before it draws any text: mode 0 selected and
// entered, the map file (entry.found_name) loaded in its own mode (limited to max_display_mode) and
// its palette loaded (MapPaletteE when the flags hold E). Returns false, with only mode 0 entered,
// when the file cannot be opened. Unexpected file errors while loading stop the program.
bool ShowMapImage(const MapEntry& entry, display::DisplayUnit& unit);

// One showing of the cycle, up to its key wait: the map with its caption (ShowMapImage), or the
// notice screen for a map above max_resolution (0 = no limit) or one whose file cannot be opened,
// then the help line; the caption becomes the frames' caption (display::Frame). Returns true when the
// map itself is shown.
bool ShowGroupMember(const MapEntry& entry, display::DisplayUnit& unit, uint8_t max_resolution);

// Runs the cycle from position 1 of group. A map above max_resolution (0 = no limit), or one whose
// file can no longer be opened, gets a notice screen in its place. On return the adapter is in
// text mode. Unexpected file errors while loading stop the program.
void ViewGroupMaps(const std::vector<size_t>& group, const MapCatalogue& catalogue,
                   display::DisplayUnit& unit, uint8_t max_resolution);

}  // namespace mapdupe

#endif  // MAPDUPE_VIEWER_H_
