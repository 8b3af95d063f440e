// libFuzzer target for the review's reply classifier and listing line: a reply is a number exactly
// when the whole text converts, else its first character (capitalised) decides; the listing line of
// an entry made of arbitrary fields is built without reading out of bounds and starts as it must.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "mapdupe/review.h"
#include "mapfile/number_parse.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "review_reply_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const mapdupe::ClassifiedReply classified = mapdupe::ClassifyReply(reply);
  const std::optional<int32_t> number = mapfile::ParseInteger(reply);
  if (number) {
    if (classified.kind != mapdupe::ReplyKind::kNumber || classified.number != *number)
      Fail("number not taken");
  } else {
    const char first = reply.empty() ? '\0' : reply[0];
    const mapdupe::ReplyKind expected = (first == 'v' || first == 'V')   ? mapdupe::ReplyKind::kView
                                        : (first == 'q' || first == 'Q') ? mapdupe::ReplyKind::kQuit
                                                                         : mapdupe::ReplyKind::kContinue;
    if (classified.kind != expected) Fail("first character rule broken");
  }

  // An entry from the input bytes: number, date, codes out of range included, flags and name.
  if (size >= 8) {
    mapdupe::MapEntry entry;
    entry.map_number = static_cast<uint16_t>(data[0] | (data[1] << 8));
    std::memcpy(&entry.file_time, data + 2, sizeof entry.file_time);
    entry.resolution = data[6];
    entry.projection = data[7];
    const std::string_view rest = reply.substr(8);
    entry.flags = std::string(rest.substr(0, std::min<size_t>(rest.size(), 7)));
    entry.map_name = std::string(rest.substr(std::min<size_t>(rest.size(), 7), 21));
    const std::string line = mapdupe::FormatEntryLine(entry);
    const std::string prefix = "MAP" + std::to_string(entry.map_number) + " ";
    if (line.compare(0, prefix.size(), prefix) != 0) Fail("listing line does not start with the map");
    if (line.size() < entry.map_name.size() ||
        line.compare(line.size() - entry.map_name.size(), entry.map_name.size(), entry.map_name) != 0) {
      Fail("listing line does not end with the name");
    }
  }
  return 0;
}
