// The map-file writer: planes from pixels, run-length codes, whole records and the trailer.
#include "mapfile/map_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "mapfile/map_trailer.h"
#include "platform/new_file.h"

namespace mapfile {

namespace {

constexpr int kPlanes = 4;
// Two 16-bit words stand before the codes: the unpacked size, then the block length.
constexpr size_t kBlockHeaderBytes = 4;
constexpr size_t kMaxPlaneBytes = 0xFFFF;
// Four planes hold one bit of the colour each, so 15 is the highest colour that can be stored.
constexpr uint8_t kColourLimit = 16;

// Exact multiples stay as they are: with 128-byte records, 128 gives 128 and 129 gives 256.
size_t RoundUpToRecords(size_t bytes) { return (bytes + kRecordSize - 1) / kRecordSize * kRecordSize; }

// The low byte goes first: 38400 is 9600h and is stored as 00h, 96h.
void AppendWord(uint16_t value, std::vector<uint8_t>* bytes) {
  bytes->push_back(static_cast<uint8_t>(value & 0xFF));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// The colour is not checked here. One above 15 is refused later, when ImageToPlanes reads the
// pixels.
PixelImage PixelImage::Filled(Resolution resolution, uint8_t colour) {
  const ImageSize size = Dimensions(resolution);
  PixelImage image;
  image.width = size.width;
  image.height = size.height;
  image.pixels.assign(static_cast<size_t>(size.width) * size.height, colour);
  return image;
}

// All checks run before a plane is built, and the planes are built in a local that is moved out at
// the end, so a failure cannot leave *planes half filled.
bool ImageToPlanes(const PixelImage& image, Planes* planes, std::string* error) {
  // This check has to come first, because the casts to size_t and the divisions by width below
  // rely on one of the three known sizes.
  if (!ResolutionOfDimensions(image.width, image.height)) {
    *error = "image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " is not 640x350, 640x480 or 800x600";
    return false;
  }
  const size_t width = static_cast<size_t>(image.width);
  const size_t height = static_cast<size_t>(image.height);
  // With the count matched, the index y * width + x in the loops below stays within pixels.
  if (image.pixels.size() != width * height) {
    *error = "image holds " + std::to_string(image.pixels.size()) + " pixels, expected " +
             std::to_string(width * height);
    return false;
  }
  // The index is turned back into column and row for the message: in a 640-pixel-wide image, index
  // 1289 is reported as pixel 9,2.
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] >= kColourLimit) {
      *error = "pixel " + std::to_string(i % width) + "," + std::to_string(i / width) + " has colour " +
               std::to_string(image.pixels[i]) + ", above 15";
      return false;
    }
  }
  const size_t row_bytes = width / 8;  // every width above is a multiple of 8
  Planes result;
  // The planes must start at zero, since the loop below sets bits and does not clear them.
  for (Plane& plane : result) plane.assign(row_bytes * height, 0);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const uint8_t colour = image.pixels[y * width + x];
      const size_t byte = y * row_bytes + x / 8;
      // The leftmost pixel of a byte takes bit 7. Pixel x = 9 falls in byte 1 of its row with mask
      // 40h.
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (x % 8));
      for (int k = 0; k < kPlanes; ++k) {
        // Colour 9 is 1001 in binary, so its pixel is set in planes 0 and 3.
        if (colour & (1u << k)) result[static_cast<size_t>(k)][byte] |= mask;
      }
    }
  }
  *planes = std::move(result);
  return true;
}

bool ApplyStamp(std::string_view stamp, Plane* plane3, std::string* error) {
  if (stamp.size() > kMaxStampLength) {
    *error = "stamp of " + std::to_string(stamp.size()) + " characters is longer than " +
             std::to_string(kMaxStampLength);
    return false;
  }
  // Only a plane shorter than the row is refused. A longer one keeps its bytes after the row as
  // they are.
  if (plane3->size() < static_cast<size_t>(kStampRowBytes)) {
    *error = "plane of " + std::to_string(plane3->size()) + " bytes is shorter than the stamp row";
    return false;
  }
  // The row is put together in the clear first, with zeros after the stamp. Those zeros and the
  // length byte go through the exclusive-or too, so the padding appears in the plane as kStampKey.
  std::array<uint8_t, kStampRowBytes> row{};
  row[0] = static_cast<uint8_t>(stamp.size());
  std::memcpy(row.data() + 1, stamp.data(), stamp.size());
  // Exclusive-or undoes itself, so a reader gets the row back by applying the same key again.
  for (size_t i = 0; i < row.size(); ++i) (*plane3)[i] = row[i] ^ kStampKey;
  return true;
}

std::vector<uint8_t> EncodeRuns(std::span<const uint8_t> plane) {
  constexpr size_t kMaxRun = 255;
  std::vector<uint8_t> codes;
  // This is only a first guess at the size. The vector grows when the codes need more, at worst
  // two bytes for each byte of the plane.
  codes.reserve(plane.size() / 4 + 16);
  size_t i = 0;
  while (i < plane.size()) {
    const uint8_t b = plane[i];
    // Only 00h and FFh are followed by a count. Any other byte is copied each time it occurs, so
    // three bytes of 55h stay three bytes.
    if (b != 0x00 && b != 0xFF) {
      codes.push_back(b);
      ++i;
      continue;
    }
    // The byte at i counts itself, so a count is never 0. A run stops at 255 and the outer loop
    // starts a new code for the rest: 256 zero bytes become 00h FFh 00h 01h.
    size_t run = 1;
    while (i + run < plane.size() && plane[i + run] == b && run < kMaxRun) ++run;
    codes.push_back(b);
    codes.push_back(static_cast<uint8_t>(run));
    i += run;
  }
  return codes;
}

bool EncodePlane(std::span<const uint8_t> plane, std::vector<uint8_t>* block, std::string* error) {
  if (plane.empty()) {
    *error = "plane is empty";
    return false;
  }
  if (plane.size() > kMaxPlaneBytes) {
    *error = "plane of " + std::to_string(plane.size()) + " bytes exceeds " + std::to_string(kMaxPlaneBytes);
    return false;
  }
  const std::vector<uint8_t> codes = EncodeRuns(plane);
  // The length stored in the header counts the header and the codes but not the padding.
  const size_t length = kBlockHeaderBytes + codes.size();
  // The limit is tested before the cast to 16 bits below, which would drop the high bits of a
  // larger length without notice.
  if (length > kMaxBlockLength) {
    *error = "plane block of " + std::to_string(length) + " bytes exceeds the block length limit of " +
             std::to_string(kMaxBlockLength);
    return false;
  }
  std::vector<uint8_t> result;
  result.reserve(RoundUpToRecords(length));
  AppendWord(static_cast<uint16_t>(plane.size()), &result);
  AppendWord(static_cast<uint16_t>(length), &result);
  result.insert(result.end(), codes.begin(), codes.end());
  // The zeros bring the block to a whole number of records, so the block after it starts on a
  // record boundary. A length of 129 gives 256 bytes, 127 of them padding.
  result.resize(RoundUpToRecords(length), 0);
  *block = std::move(result);
  return true;
}

void PlaceKeyParameters(const std::array<std::string, 4>& parameters, TrailerFields* fields) {
  // The fields the trailer's reader takes the parameters from. A projection that reads a field twice
  // (EquiAz) has it stored once, from the first parameter read from it.
  const std::array<int, 4>& where = kParameterFields[ProjectionFromKeyword(fields->projection)];
  for (size_t i = 0; i < where.size(); ++i) {
    // The search covers only the columns before i, and reaching its end means that the field has
    // not been used yet. For EquiAz the row is 5, 6, 5, 6, so the third and fourth columns are
    // skipped.
    if (std::find(where.begin(), where.begin() + i, where[i]) != where.begin() + i) continue;
    fields->field(where[i]) = parameters[i];
  }
}

bool SetTrailerField(int k, std::string_view text, MapTrailer* trailer, std::string* error) {
  if (k < 0 || k >= kTrailerFields) {
    *error = "trailer field " + std::to_string(k) + " does not exist";
    return false;
  }
  if (text.size() > kMaxFieldText) {
    *error = "trailer field " + std::to_string(k) + " text \"" + std::string(text) + "\" is longer than " +
             std::to_string(kMaxFieldText) + " characters";
    return false;
  }
  uint8_t* field = trailer->data() + static_cast<size_t>(k) * kTrailerFieldSize;
  // Clearing the whole field removes the tail of a longer earlier text, which would otherwise stay
  // behind the new characters.
  std::memset(field, 0, kTrailerFieldSize);
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
  return true;
}

bool BuildTrailer(const TrailerFields& fields, MapTrailer* trailer, std::string* error) {
  // The length is checked here because the split below takes three parts of seven and would drop
  // further characters without an error.
  if (fields.name.size() > kMaxNameText) {
    *error = "name \"" + fields.name + "\" is longer than " + std::to_string(kMaxNameText) + " characters";
    return false;
  }
  MapTrailer result{};
  if (!SetTrailerField(kFieldProjection, fields.projection, &result, error)) return false;
  for (int k = 1; k <= 11; ++k) {
    if (!SetTrailerField(k, fields.field(k), &result, error)) return false;
  }
  if (!SetTrailerField(kFieldOptions, fields.options, &result, error)) return false;
  const std::string_view name = fields.name;
  for (size_t part = 0; part < 3; ++part) {
    // The start is held at the end of the name, since substr throws when it begins beyond it. For
    // "Atlantic" the parts start at 0, 7 and 8 and give "Atlanti", "c" and an empty text.
    const size_t start = std::min(name.size(), part * kMaxFieldText);
    const std::string_view text = name.substr(start, kMaxFieldText);
    if (!SetTrailerField(kFieldName1 + static_cast<int>(part), text, &result, error)) return false;
  }
  *trailer = result;
  return true;
}

std::vector<uint8_t> AssembleMapFile(const std::array<std::vector<uint8_t>, 4>& blocks,
                                     const MapTrailer& trailer) {
  std::vector<uint8_t> bytes;
  size_t total = trailer.size();
  for (const auto& block : blocks) total += block.size();
  bytes.reserve(total);
  for (const auto& block : blocks) bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  return bytes;
}

bool BuildMapFile(const MapDescription& map, std::vector<uint8_t>* bytes, std::string* error) {
  Planes planes;
  if (!ImageToPlanes(map.image, &planes, error)) return false;
  // The stamp has to go in between these two steps: it overwrites decoded bytes of plane 3, which
  // are then run-length coded like the rest of the plane.
  if (map.stamp && !ApplyStamp(*map.stamp, &planes[3], error)) return false;
  std::array<std::vector<uint8_t>, 4> blocks;
  for (size_t k = 0; k < blocks.size(); ++k) {
    // The step's own message is kept and the plane's number is put in front of it.
    if (!EncodePlane(planes[k], &blocks[k], error)) {
      *error = "plane " + std::to_string(k) + ": " + *error;
      return false;
    }
  }
  MapTrailer trailer;
  if (!BuildTrailer(map.trailer, &trailer, error)) return false;
  *bytes = AssembleMapFile(blocks, trailer);
  return true;
}

bool BuildPlainMapFile(Resolution resolution, uint8_t colour, const TrailerFields& trailer,
                       std::vector<uint8_t>* bytes, std::string* error) {
  MapDescription map;
  // Each plane of such an image is all 00h or all FFh, so it shrinks to a few hundred code bytes.
  // No stamp is set.
  map.image = PixelImage::Filled(resolution, colour);
  map.trailer = trailer;
  return BuildMapFile(map, bytes, error);
}

bool PutWord(size_t offset, uint16_t value, std::vector<uint8_t>* bytes) {
  // The first comparison keeps the subtraction from wrapping when offset lies past the end. Adding
  // 2 to offset instead could overflow for a very large one.
  if (offset > bytes->size() || bytes->size() - offset < 2) return false;
  (*bytes)[offset] = static_cast<uint8_t>(value & 0xFF);
  (*bytes)[offset + 1] = static_cast<uint8_t>(value >> 8);
  return true;
}

bool WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  std::string reason;
  const platform::DosError err = platform::WriteNewFile(path, bytes, &reason);
  // The path is put before the platform's reason. On success *error is not touched.
  if (err != platform::kOk) *error = path + ": " + reason;
  return err == platform::kOk;
}

}  // namespace mapfile
