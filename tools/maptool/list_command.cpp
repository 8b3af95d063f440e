// "maptool list": the catalogue report in its three forms.
#include "tools/maptool/list_command.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "mapfile/map_trailer.h"
#include "mapfile/resolution.h"
#include "platform/cp437.h"
#include "platform/shown_text.h"

namespace maptool {
namespace {

using mapdupe::MapEntry;

// Writes one scan of a map directory as a table, a JSON object or a CSV table. RunList scans once
// and hands the report to the writer of the requested form, which only reads it. All three forms
// list the maps in the order of IndicesByNumber, whose values are the catalogue's own indices;
// these start at 1, and ParameterTexts takes one off to find a map's texts in the report's
// parallel list. File names go through ShownText, titles and parameter texts through Cp437Text,
// before they are written.
std::string FlagsCell(const MapEntry& entry) { return entry.flags.empty() ? "-" : entry.flags.str(); }

// The space goes in only once there is text before it, so empty parts at the front leave no
// leading space.
std::string Joined(const std::array<std::string, 4>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

// index is a catalogue index and must be at least 1: with 0 the subtraction would wrap around. The
// report's list of texts must hold one entry per catalogued map, in catalogue order.
std::array<std::string, 4> ParameterTexts(const CatalogueReport& report, size_t index) {
  std::array<std::string, 4> texts;
  for (size_t i = 0; i < 4; ++i) texts[i] = platform::Cp437Text(report.parameter_texts[index - 1][i]);
  return texts;
}

// The table shows these values with a decimal point, while JSON and CSV carry them as whole
// numbers: 125 there is 12.5 here.
std::array<std::string, 4> TenthsTexts(const MapEntry& entry) {
  std::array<std::string, 4> texts;
  for (size_t i = 0; i < 4; ++i) texts[i] = TenthsText(entry.params[i]);
  return texts;
}

// Zero takes the plural: "0 maps", "1 map", "2 maps".
std::string CountText(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

const char kListHelp[] =
    "Usage: maptool list [DIR] [--json | --csv | --wide]\n"
    "\n"
    "Lists the maps of DIR (default: the current directory) as mapdupe catalogues them, in the order\n"
    "of their numbers: number, file, projection, resolution, date, option letters, title, and the\n"
    "four key parameters as written in the trailer and in the tenths mapdupe compares. Then every map\n"
    "file left out of the catalogue, with the reason. Nothing is changed. The table fits 80 columns:\n"
    "each map on two lines, the view and its parameters on the second, long file names shortened.\n"
    "\n"
    "Options:\n"
    "  --json      one JSON object: {\"maps\": [...], \"left_out\": [...]}\n"
    "  --csv       one CSV table, a row per map file (left-out ones say why in the last column)\n"
    "  --wide      the table with one full line per map, however wide\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 success, 2 usage error or a directory that cannot be read.\n";

// *request is assigned only on success. Without --json or --csv the format keeps the default of
// ListRequest.
bool ParseListRequest(const ParsedArguments& parsed, ListRequest* request, std::string* error) {
  ListRequest result;
  if (!parsed.OnlyDirectory(&result.directory, error)) return false;
  // Each answer adds 0 or 1, so a sum above 1 means that two were given. --wide counts as well,
  // because it only has a meaning for the table.
  if (parsed.Has("json") + parsed.Has("csv") + parsed.Has("wide") > 1) {
    *error = "only one of --json, --csv and --wide can be given";
    return false;
  }
  if (parsed.Has("json")) result.format = ListFormat::kJson;
  if (parsed.Has("csv")) result.format = ListFormat::kCsv;
  result.wide = parsed.Has("wide");
  *request = std::move(result);
  return true;
}

// Sorts indices and not entries, so the catalogue keeps its order and an index still leads to the
// matching parameter texts.
std::vector<size_t> IndicesByNumber(const mapdupe::MapCatalogue& catalogue) {
  std::vector<size_t> indices(catalogue.count());
  // Fills in 1, 2, 3 for three maps, as the catalogue counts from 1.
  std::iota(indices.begin(), indices.end(), size_t{1});
  std::sort(indices.begin(), indices.end(), [&catalogue](size_t a, size_t b) {
    const MapEntry& x = catalogue.entry(a);
    const MapEntry& y = catalogue.entry(b);
    // Maps may share a number. The file name then decides, since std::sort promises nothing about
    // the order of equal items.
    if (x.map_number != y.map_number) return x.map_number < y.map_number;
    return x.found_name < y.found_name;
  });
  return indices;
}

// The sign is written apart from the digits, because -5 / 10 is 0 and would lose it: -5 gives
// "-0.5" and -125 gives "-12.5". The lowest int64_t gives "-922337203685477580.8".
std::string TenthsText(int64_t tenths) {
  // The magnitude as unsigned, so that the most negative value is written too.
  const uint64_t magnitude = tenths < 0 ? 0 - static_cast<uint64_t>(tenths) : static_cast<uint64_t>(tenths);
  std::string text = tenths < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  text += '.';
  text += std::to_string(magnitude % 10);
  return text;
}

namespace {

// The narrow table: a line of the map's own fields, then its view indented below it.
std::string NarrowMapLines(const CatalogueReport& report) {
  const mapdupe::MapCatalogue& catalogue = report.catalogue;
  constexpr size_t kFileWidth = 12;  // MAP65535.EGA
  std::vector<std::vector<std::string>> rows = {{"NUMBER", "FILE", "RES", "DATE", "FLAGS", "TITLE"}};
  // Grows in step with rows, which has a heading in front: views[k] belongs to rows[k + 1].
  std::vector<std::string> views;
  for (const size_t i : IndicesByNumber(catalogue)) {
    const MapEntry& entry = catalogue.entry(i);
    rows.push_back({std::to_string(entry.map_number),
                    Shortened(platform::ShownText(entry.found_name), kFileWidth),
                    std::string(mapfile::ResolutionName(entry.resolution)), DosTimeText(entry.file_time),
                    FlagsCell(entry), platform::Cp437Text(entry.map_name)});
    const std::string view = std::string(8, ' ') + std::string(mapfile::ProjectionName(entry.projection)) +
                             ' ' + Joined(ParameterTexts(report, i));
    const std::string tenths = "in tenths " + Joined(TenthsTexts(entry));
    // The 2 stands for the ", " that joins the halves. If they do not fit together, the tenths get
    // a line of their own with the same indent.
    if (DisplayWidth(view) + 2 + DisplayWidth(tenths) <= kTextWidth) {
      views.push_back(view + ", " + tenths + "\n");
    } else {
      views.push_back(view + "\n" + std::string(8, ' ') + tenths + "\n");
    }
  }
  // The maps' own lines are laid out in one call so that their columns line up; the views are
  // added afterwards and so have no effect on the column widths.
  const std::string lines = FormatColumns(rows);
  std::string out;
  size_t start = 0;
  for (size_t row = 0; row < rows.size(); ++row) {
    // Takes the next line with its newline. This needs exactly one line per row from
    // FormatColumns; a line break inside a cell would put the views under the wrong maps.
    const size_t end = lines.find('\n', start) + 1;
    out.append(lines, start, end - start);
    start = end;
    // Row 0 is the heading and has no view.
    if (row > 0) out += views[row - 1];
  }
  return out;
}

}  // namespace

// Joins up to three parts with an empty line between them: the maps, the files left out and the
// totals. An empty catalogue gets no heading, so with nothing left out either, the result is the
// single line "0 maps in the catalogue, 0 left out".
std::string ListTable(const CatalogueReport& report, bool wide) {
  const mapdupe::MapCatalogue& catalogue = report.catalogue;
  std::string out;
  if (catalogue.count() > 0 && !wide) {
    out += NarrowMapLines(report);
  } else if (catalogue.count() > 0) {
    std::vector<std::vector<std::string>> rows = {
        {"NUMBER", "FILE", "PROJECTION", "RES", "DATE", "FLAGS", "TITLE", "PARAMETERS", "IN TENTHS"}};
    for (const size_t i : IndicesByNumber(catalogue)) {
      const MapEntry& entry = catalogue.entry(i);
      rows.push_back({std::to_string(entry.map_number), platform::ShownText(entry.found_name),
                      std::string(mapfile::ProjectionName(entry.projection)),
                      std::string(mapfile::ResolutionName(entry.resolution)), DosTimeText(entry.file_time),
                      FlagsCell(entry), platform::Cp437Text(entry.map_name),
                      Joined(ParameterTexts(report, i)), Joined(TenthsTexts(entry))});
    }
    out += FormatColumns(rows);
  }
  if (!report.left_out.empty()) {
    if (!out.empty()) out += "\n";
    out += "Left out of the catalogue:\n";
    std::vector<std::vector<std::string>> rows;
    for (const mapdupe::LeftOutMap& map : report.left_out) {
      // The indent is part of the first cell, so the column width allows for it.
      rows.push_back({"  " + platform::ShownText(map.found_name), LeftOutText(map)});
    }
    out += FormatColumns(rows);
  }
  if (!out.empty()) out += "\n";
  out += CountText(catalogue.count(), "map", "maps") + " in the catalogue, " +
         std::to_string(report.left_out.size()) + " left out\n";
  // Wrapping would break the promise of one full line per map, so the wide table is returned as it
  // is.
  return wide ? out : WrapLines(out);
}

// Both lists are set even when they are empty, so a reader can count on finding them.
JsonValue ListJson(const CatalogueReport& report) {
  JsonValue maps = JsonValue::Array();
  for (const size_t i : IndicesByNumber(report.catalogue)) {
    const MapEntry& entry = report.catalogue.entry(i);
    JsonValue map = JsonValue::Object();
    // This is the catalogue's own index and not the position in the array, which follows the map
    // numbers.
    map.Set("index", i);
    map.Set("number", entry.map_number);
    map.Set("file", platform::ShownText(entry.found_name));
    map.Set("projection", std::string(mapfile::ProjectionName(entry.projection)));
    map.Set("resolution", std::string(mapfile::ResolutionName(entry.resolution)));
    map.Set("date", DosTimeIsoText(entry.file_time));
    // The same value as the date above, but unformatted.
    map.Set("file_time", entry.file_time);
    // No option letters give an empty string here, where the table shows "-".
    map.Set("flags", entry.flags.str());
    map.Set("title", platform::Cp437Text(entry.map_name));
    JsonValue texts = JsonValue::Array(), tenths = JsonValue::Array();
    const std::array<std::string, 4> written = ParameterTexts(report, i);
    for (size_t k = 0; k < 4; ++k) {
      texts.Push(written[k]);
      tenths.Push(entry.params[k]);
    }
    map.Set("parameters", std::move(texts));
    map.Set("tenths", std::move(tenths));
    maps.Push(std::move(map));
  }
  JsonValue left_out = JsonValue::Array();
  for (const mapdupe::LeftOutMap& map : report.left_out) {
    JsonValue item = JsonValue::Object();
    item.Set("file", platform::ShownText(map.found_name));
    item.Set("reason", LeftOutCode(map.reason));
    item.Set("text", LeftOutText(map));
    left_out.Push(std::move(item));
  }
  JsonValue result = JsonDocument();
  result.Set("maps", std::move(maps));
  result.Set("left_out", std::move(left_out));
  return result;
}

std::string ListCsv(const CatalogueReport& report) {
  std::string out =
      "number,file,projection,resolution,date,flags,title,parameter1,parameter2,parameter3,parameter4,"
      "tenths1,tenths2,tenths3,tenths4,left_out\r\n";
  // Cells are not counted here, so each caller must pass sixteen to match the heading: seven for
  // the map, four parameters, four tenths and the reason.
  const auto add_row = [&out](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += CsvField(cells[i]);
    }
    out += "\r\n";
  };
  for (const size_t i : IndicesByNumber(report.catalogue)) {
    const MapEntry& entry = report.catalogue.entry(i);
    std::vector<std::string> cells = {std::to_string(entry.map_number),
                                      platform::ShownText(entry.found_name),
                                      std::string(mapfile::ProjectionName(entry.projection)),
                                      std::string(mapfile::ResolutionName(entry.resolution)),
                                      DosTimeText(entry.file_time),
                                      entry.flags.str(),
                                      platform::Cp437Text(entry.map_name)};
    // The order of these two loops is that of the heading: the four texts first, then the four
    // tenths.
    for (const std::string& text : ParameterTexts(report, i)) cells.push_back(text);
    for (const int64_t tenths : entry.params) cells.push_back(std::to_string(tenths));
    // An empty last cell tells a catalogued map from one that was left out.
    cells.push_back("");
    add_row(cells);
  }
  for (const mapdupe::LeftOutMap& map : report.left_out) {
    // Starts with sixteen empty cells and fills in only what is known of the file. This size and
    // the index 15 below must follow any change to the heading.
    std::vector<std::string> cells(16);
    // The number is given only when it is itself the reason; for other reasons the cell stays
    // empty.
    if (map.reason == mapdupe::LeftOutReason::kNumberOutOfRange) cells[0] = std::to_string(map.number);
    cells[1] = platform::ShownText(map.found_name);
    cells[15] = LeftOutText(map);
    add_row(cells);
  }
  return out;
}

// When the scan fails nothing goes to out, so a program reading JSON or CSV gets no half document,
// only the status and the message on err.
int RunList(const ListRequest& request, std::ostream& out, std::ostream& err) {
  CatalogueReport report;
  std::string error;
  if (!ScanForReport(&report, &error)) {
    err << "maptool list: " << error << "\n";
    return StatusCode(ExitStatus::kError);
  }
  switch (request.format) {
    case ListFormat::kTable:
      out << ListTable(report, request.wide);
      break;
    case ListFormat::kJson:
      out << ListJson(report).Serialize() << "\n";
      break;
    case ListFormat::kCsv:
      out << ListCsv(report);
      break;
  }
  // Files left out of the catalogue do not change the status; they are part of a normal report.
  return StatusCode(ExitStatus::kSuccess);
}

}  // namespace maptool
