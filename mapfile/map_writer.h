// The map-file writer: turns a 16-colour pixel image and a map description into the bytes of a map
// file MAPn.EGA (four run-length coded plane blocks in whole 128-byte records, then the trailer).
// It owns no state and does no file I/O except in WriteNewFile, which uses the platform's service. The
// format's constants come from map_format.h, the resolutions (a map is made in one of the three,
// never kUnknown) from resolution.h. The steps are exposed one by one (ImageToPlanes, ApplyStamp,
// EncodePlane, BuildTrailer, AssembleMapFile) so a caller can alter the bytes in between to make
// broken files.
#ifndef MAPFILE_MAP_WRITER_H_
#define MAPFILE_MAP_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mapfile/map_format.h"
#include "mapfile/resolution.h"

namespace mapfile {

// A picture of colour indices 0 to 15, rows top to bottom, each row left to right.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height entries

  // An image of the resolution's size with every pixel set to colour.
  static PixelImage Filled(Resolution resolution, uint8_t colour);
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The four decoded planes of an image: plane k holds bit k of every pixel, eight pixels a byte, bit 7
// the leftmost.
using Plane = std::vector<uint8_t>;
using Planes = std::array<Plane, 4>;

// On success stores the image's four planes in *planes and returns true. On failure (a size that is
// not one of the three resolutions, a pixel count that does not match, a colour above 15) returns
// false, stores the reason in *error and leaves *planes unchanged.
bool ImageToPlanes(const PixelImage& image, Planes* planes, std::string* error);

// The longest stamp that fits the stamp row after its length byte. Readers recognise a stamp row
// only when the stamp length is 2 to 19; other lengths are written as asked (they read as image data).
inline constexpr size_t kMaxStampLength = kStampRowBytes - 1;

// Writes the stamp row into the first 80 bytes of plane 3: the stamp's length, the stamp, zero bytes
// to the end of the row, every byte exclusive-or kStampKey. Those bytes' image bits are lost.
// On success returns true. On failure (a stamp longer than kMaxStampLength, a plane shorter than the
// row) returns false with the reason in *error and leaves *plane3 unchanged.
bool ApplyStamp(std::string_view stamp, Plane* plane3, std::string* error);

// The run-length codes of a decoded plane, without the block header: every run of 00h or FFh bytes
// becomes that byte and a count of 1 to 255 (longer runs are split), every other byte stands for
// itself. 00h is therefore never a literal.
std::vector<uint8_t> EncodeRuns(std::span<const uint8_t> plane);

// The largest block length L the 16-bit header field can hold.
inline constexpr size_t kMaxBlockLength = 0xFFFF;

// On success stores the complete plane block in *block — unpacked length U (the plane's size), block
// length L (4 + the number of code bytes), the codes, zero padding to the end of the last 128-byte
// record — and returns true. On failure returns false with the reason in *error and leaves *block
// unchanged: an empty plane, a plane of more than 65535 bytes, or codes that would make L exceed
// kMaxBlockLength (possible for images with many single 00h/FFh bytes).
bool EncodePlane(std::span<const uint8_t> plane, std::vector<uint8_t>* block, std::string* error);

// The texts of the trailer's fields, each at most 7 characters, the name at most 21.
struct TrailerFields {
  std::string projection;                // field 0: "POLAR", "ORTHO", "EQAZ"; anything else is EquiRec
  std::array<std::string, 11> fields{};  // fields 1 to 11 (fields[0] is field 1): parameter texts as given
  std::string options;                   // field 12: option letters
  std::string name;                      // fields 13 to 15: split into parts of 7 characters

  // Field k of fields 1 to 11.
  std::string& field(int k) { return fields[static_cast<size_t>(k - 1)]; }
  const std::string& field(int k) const { return fields[static_cast<size_t>(k - 1)]; }
};

// Puts the four key parameters into the fields that the projection keyword in fields->projection
// reads them from: fields 1-4 for EquiRec and Polar, 5, 6, 7 and 10 for Ortho, 5 and 6 for EquiAz
// (which repeats its first two, so parameters 3 and 4 are not stored). Other fields stay as they are.
void PlaceKeyParameters(const std::array<std::string, 4>& parameters, TrailerFields* fields);

// Stores text in field k (0 to 15) of *trailer: the length byte, the characters, zero bytes after.
// On success returns true. On failure (k out of range, text longer than 7) returns false with the
// reason in *error and leaves *trailer unchanged.
bool SetTrailerField(int k, std::string_view text, MapTrailer* trailer, std::string* error);

// On success stores the 128-byte trailer made of fields in *trailer and returns true. On failure (a
// field longer than 7 characters, a name longer than 21) returns false with the first offending
// field in *error and leaves *trailer unchanged.
bool BuildTrailer(const TrailerFields& fields, MapTrailer* trailer, std::string* error);

// The map file: the four blocks exactly as given (EncodePlane pads them to whole records), then the
// trailer. Broken files for tests are made between the steps: any 128 bytes as the trailer, PutWord
// for another first word (or U, L), resize() of the result for a truncated file.
std::vector<uint8_t> AssembleMapFile(const std::array<std::vector<uint8_t>, 4>& blocks,
                                     const MapTrailer& trailer);

// Everything that describes one well-formed map.
struct MapDescription {
  PixelImage image;
  TrailerFields trailer;
  std::optional<std::string> stamp;  // a stamp row in plane 3 when set
};

// On success stores the complete map file in *bytes and returns true. On failure returns false with
// the reason in *error (from the steps above) and leaves *bytes unchanged.
bool BuildMapFile(const MapDescription& map, std::vector<uint8_t>* bytes, std::string* error);

// A map of the resolution with every pixel of one colour and the given trailer: the quick way to make
// a valid map file. Such an image always encodes, so only an overlong trailer text fails.
bool BuildPlainMapFile(Resolution resolution, uint8_t colour, const TrailerFields& trailer,
                       std::vector<uint8_t>* bytes, std::string* error);

// Stores value least significant byte first at offset (a first word, a U or L field) of *bytes.
// Returns false and changes nothing when the two bytes do not lie within *bytes.
bool PutWord(size_t offset, uint16_t value, std::vector<uint8_t>* bytes);

// Writes bytes to a new file at path through the platform's creation service (platform/new_file.h),
// never replacing an existing one in any letter case. On success returns true. On failure (the file
// exists, a write error) returns false with the reason in *error; nothing is left behind.
bool WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

}  // namespace mapfile

#endif  // MAPFILE_MAP_WRITER_H_
