// "maptool list": the catalogue of a directory as mapdupe builds it, as a table, JSON or CSV: each
// map's number, file, projection, resolution, date, option letters, title and its four key
// parameters both as written in the trailer and in the tenths mapdupe compares; then every map file
// left out, with the reason. Reads only; relies on the catalogue scan (mapdupe/catalogue.h).
#ifndef TOOLS_MAPTOOL_LIST_COMMAND_H_
#define TOOLS_MAPTOOL_LIST_COMMAND_H_

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "tools/maptool/command_support.h"
#include "tools/maptool/json_value.h"

namespace maptool {

enum class ListFormat { kTable, kJson, kCsv };

struct ListRequest {
  std::string directory = ".";
  ListFormat format = ListFormat::kTable;
};

// Parses the arguments after "list": [DIR] [--json | --csv] [--help]. On success fills *request and
// returns true (*help set when --help was given). On failure returns false with a one-line reason in
// *error.
bool ParseListArguments(std::span<const std::string> args, ListRequest* request, bool* help,
                        std::string* error);

// Tenths as a decimal with one fraction digit: 500 gives "50.0", -15 "-1.5".
std::string TenthsText(int64_t tenths);

// The three forms of the report. The table and CSV end with a line break; the JSON text is an
// object {"maps": [...], "left_out": [...]}.
std::string ListTable(const CatalogueReport& report);
JsonValue ListJson(const CatalogueReport& report);
std::string ListCsv(const CatalogueReport& report);

// The whole command. Returns 0 on success (also for --help), 2 on a usage error or when the
// directory cannot be used or read.
int RunList(std::span<const std::string> args, std::ostream& out, std::ostream& err);

extern const char kListHelp[];

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_LIST_COMMAND_H_
