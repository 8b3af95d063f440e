// The 8x14 glyph table of the emulated video BIOS (interrupt 10h, AX 1130h, BH 02h): 256 glyphs in
// code page 437 order, 14 bytes each, one byte per pixel row from the top, bit 7 the leftmost pixel.
// The table is generated once from a freely licensed font (see FONT-LICENSE and tools/fontconv) and
// committed; nothing else here depends on where it came from.
#ifndef DISPLAY_FONT8X14_H_
#define DISPLAY_FONT8X14_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace display {

inline constexpr size_t kFontGlyphs = 256;
inline constexpr size_t kFontHeight = 14;

extern const std::array<uint8_t, kFontGlyphs * kFontHeight> kFont8x14;

}  // namespace display

#endif  // DISPLAY_FONT8X14_H_
