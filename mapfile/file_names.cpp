// The names of the programs' files; see file_names.h.
#include "mapfile/file_names.h"

#include <algorithm>
#include <string>

#include "platform/files.h"

namespace mapfile {

bool IsMapOrDataName(std::string_view name) {
  const std::string upper = platform::ToUpperAscii(name);
  // rfind with position 0 tests the start of the name only, so XMAP1.EGA is refused.
  if (upper.rfind("MAP", 0) != 0 && upper.rfind("SOL", 0) != 0) return false;
  // The last dot decides: MAP1.OLD.png is judged by png and refused.
  const size_t dot = upper.rfind('.');
  if (dot == std::string::npos || dot < 3) return false;
  const std::string_view extension = std::string_view(upper).substr(dot + 1);
  if (extension == "EGA" || extension == "DAT" || extension == "OLD") return true;
  // Exactly three digits, so MAP3.001 passes while MAP3.1 and MAP3.00a do not.
  return extension.size() == 3 &&
         std::all_of(extension.begin(), extension.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string MapFileName(uint32_t number) { return "MAP" + std::to_string(number) + ".EGA"; }

std::string DataFileName(uint32_t number) { return "SOL" + std::to_string(number) + ".DAT"; }

}  // namespace mapfile
