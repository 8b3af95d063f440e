// libFuzzer target for the terminal key decoder: any byte stream decodes without reading past its
// end, every call either consumes bytes or asks for more, and the codes stay within what it promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  while (!bytes.empty()) {
    platform::DecodedKey key = platform::DecodeKey(bytes, true);
    if (key.consumed == 0) key = platform::DecodeKey(bytes, false);
    if (key.consumed == 0 || key.consumed > bytes.size() || key.count > 2) std::abort();
    if (key.count == 2 && key.codes[0] != 0) std::abort();
    bytes.remove_prefix(key.consumed);
  }
  return 0;
}
