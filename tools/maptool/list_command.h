// "maptool list": the catalogue of a directory as mapdupe builds it, as a table, JSON or CSV, in
// the order of the map numbers: each map's number, file, projection, resolution, date, option letters, title
// and its four key parameters both as written in the trailer and in the tenths mapdupe compares; then every
// map file left out, with the reason. Reads only; relies on the catalogue scan (mapdupe/catalogue.h).
#ifndef TOOLS_MAPTOOL_LIST_COMMAND_H_
#define TOOLS_MAPTOOL_LIST_COMMAND_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "tools/maptool/command_options.h"
#include "tools/maptool/command_support.h"

namespace maptool {

using json::JsonValue;

enum class ListFormat { kTable, kJson, kCsv };

struct ListRequest {
  std::string directory = ".";
  ListFormat format = ListFormat::kTable;
  bool wide = false;  // the table's full lines, one per map, however wide
};

inline constexpr OptionSpec kListOptions[] = {{"json", 0, false}, {"csv", 0, false}, {"wide", 0, false}};

// The request of the parsed arguments of "list": [DIR] [--json | --csv | --wide]. On success fills *request
// and returns true. On failure returns false with a one-line reason in *error.
bool ParseListRequest(const ParsedArguments& parsed, ListRequest* request, std::string* error);

// The catalogue indices (from 1) in the order list shows them: by map number, numerically, and for
// one number by file name in byte order.
std::vector<size_t> IndicesByNumber(const mapdupe::MapCatalogue& catalogue);

// Tenths as a decimal with one fraction digit: 500 gives "50.0", -15 "-1.5".
std::string TenthsText(int64_t tenths);

// The three forms of the report. The table and CSV end with a line break; the JSON text is an
// object {"maps": [...], "left_out": [...]}. The table keeps to kTextWidth columns: each map on two
// lines (its view, the parameters and their tenths, on the second), a file name longer than 12
// characters shortened; wide, one line per map with every field whole.
std::string ListTable(const CatalogueReport& report, bool wide = false);
JsonValue ListJson(const CatalogueReport& report);
std::string ListCsv(const CatalogueReport& report);

// The command, in the current directory (the table enters request.directory). Returns 0 on success,
// 2 when the directory cannot be read.
int RunList(const ListRequest& request, std::ostream& out, std::ostream& err);

extern const char kListHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_LIST_COMMAND_H_
