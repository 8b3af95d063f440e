// The picture check: what a map shows, beside what its trailer says. Lives in maptool_core
// (tools/maptool/picture_check.*). Every map is decoded through the viewer's own path (RenderMapFile
// of map_picture.h: the display unit's loader, the map palettes, FrameToRgb), reduced to a grid
// of mean colours over equal parts of the 4:3 screen and signed with a perceptual hash. Distances
// between signatures are percentages; duplicates stay decided by the trailer, this only adds notes:
// a group member whose picture is not the kept copy's, and maps of different views that show the
// same picture. Pure functions over data except SignMaps, which reads map files.
//
// Defaults and why (docs/picture-check.md says more):
//   grid 32 x 24 cells: 4:3 like every screen, so each cell is the same part of the picture at
//     640x350, 640x480 and 800x600 (an EGA cell is about 20 x 15 pixels, the smallest); fine enough
//     to tell coastlines apart, small enough (2,304 bytes a map) to keep 10,000 signatures in cache.
//   distance: the mean over the cells of min(1, |colour difference| / 255), |.| the Euclidean RGB
//     distance; 0% for the same picture, 100% when every cell changed by a whole channel or more, so
//     half the picture changed to an unrelated colour reads about 50%. Cells are means, so a pixel
//     or two of a different rendering at another resolution moves a cell by a few percent only.
//   threshold 10%: the same view rendered at two resolutions stays within about 2%, and a tenth of
//     the picture changing outright is the least a viewer notices at a glance.
//   hash 192 bits: a 16 x 12 block grid of luma (2 x 2 cells each), a bit set where the block is
//     brighter than the picture's mean. The lookup takes 12 bands of 16 bits scattered over the
//     picture: two maps are compared when they agree on all bits of at least one band.
#ifndef TOOLS_MAPTOOL_PICTURE_CHECK_H_
#define TOOLS_MAPTOOL_PICTURE_CHECK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_rgb.h"
#include "tools/maptool/map_picture.h"

namespace maptool::picture {

inline constexpr int kGridWidth = 32;
inline constexpr int kGridHeight = 24;
inline constexpr size_t kGridCells = size_t{kGridWidth} * kGridHeight;
inline constexpr int kHashWidth = 16;
inline constexpr int kHashHeight = 12;
inline constexpr size_t kHashBits = size_t{kHashWidth} * kHashHeight;
inline constexpr int kBands = 12;  // lookup bands of 16 hash bits each
inline constexpr double kFullDifference = 255.0;
inline constexpr double kDefaultThreshold = 10.0;  // percent
// A lookup bucket with more maps than this is not paired within (its band says too little); such
// maps still meet through their other bands.
inline constexpr size_t kMaxBucket = 128;
inline constexpr int kThumbnailWidth = 320;
inline constexpr int kThumbnailHeight = 240;

struct Signature {
  std::array<display::Rgb, kGridCells> grid{};  // mean colour of each cell, rows top to bottom
  std::array<uint64_t, 3> hash{};               // bit 16 * row + column of the block grid
  bool operator==(const Signature&) const = default;
};

// The luma (0-255, ITU-R BT.601 weights) of a colour.
uint8_t Luma(display::Rgb colour);

// The image reduced to width x height cells, each the mean colour of the pixels whose position falls
// in it (pixel x belongs to cell x * width / image width, likewise rows). The image must not be
// smaller than the grid; an empty result otherwise.
std::vector<display::Rgb> ReduceToGrid(const RgbImage& image, int width, int height);

// The signature of a picture of at least 32 x 24 pixels; false for a smaller one.
bool SignImage(const RgbImage& image, Signature* signature);

// How much two pictures differ, 0 to 100 (percent; see the header comment).
double Distance(const Signature& a, const Signature& b);

// A 320 x 240 thumbnail of the picture (4:3 whatever the resolution) as PNG bytes: each pixel the
// mean colour of its part of the picture (ReduceToGrid), so a line one pixel wide (a graticule, a
// coast, a border) stays as a blend in its row or column instead of falling between samples. A
// palette image when the blends are few (display::EncodeSmallPngToMemory). Empty when the picture is
// smaller than the thumbnail or the encoder ran out of memory.
std::vector<uint8_t> ThumbnailPng(const RgbImage& image);

// The picture at its own size and in its own colours as PNG bytes (a 4-bit palette image), for a
// larger view; empty when the encoder ran out of memory.
std::vector<uint8_t> ViewPng(const RgbImage& image);

struct SignOptions {
  unsigned threads = 0;     // 0: one per core
  bool thumbnails = false;  // also make each map's thumbnail while its picture is at hand
  bool views = false;       // ... and its picture at its own size (ViewPng)
};

// One map's result. loaded false: error holds the loader's message (naming the file), the rest is
// empty.
struct SignedMap {
  std::string name;
  bool loaded = false;
  std::string error;
  Signature signature;
  std::vector<uint8_t> thumbnail_png;
  std::vector<uint8_t> view_png;
};

// Decodes and signs the map files of the current directory, in the given order, on options.threads
// threads. Each map is rendered as the viewer shows it; one that cannot be loaded gets its error and
// the others go on. The current directory must not change meanwhile. Result i belongs to names[i].
std::vector<SignedMap> SignMaps(const std::vector<std::string>& names, const SignOptions& options = {});

// A member of a group whose picture differs from the kept copy's.
struct DifferingMember {
  size_t map;  // index into the SignMaps result
  double percent;
};

// Within a group (indices into maps) whose member kept is kept: every loaded member other than kept
// whose distance from it exceeds threshold, in the order of members. Nothing when kept did not load.
std::vector<DifferingMember> DifferencesFromKept(const std::vector<SignedMap>& maps,
                                                 std::span<const size_t> members, size_t kept,
                                                 double threshold = kDefaultThreshold);

// Two maps of different views whose pictures match (distance at most the threshold); a < b.
struct PicturePair {
  size_t a;
  size_t b;
  double percent;
  bool operator==(const PicturePair&) const = default;
};

// Across the whole set: pairs of loaded maps with different view_of values (e.g. their group, a
// unique value for a map without duplicates) whose pictures match. view_of has one entry per map.
// Maps with the very same grid form one set and are paired as a star: its first map of each other
// view with its first map; matching sets are joined by one pair of their first maps of different
// views. Candidates come from the banded lookup of the hashes and are verified by Distance on
// `threads` threads (0: one per core), so the cost grows with the number of maps, never with its
// square. Sorted by (a, b); the same whatever the number of threads.
std::vector<PicturePair> SamePictureDifferentView(const std::vector<SignedMap>& maps,
                                                  std::span<const size_t> view_of,
                                                  double threshold = kDefaultThreshold, unsigned threads = 0);

// A percentage as the notes show it: rounded, but never 0 or 100 unless it is.
long RoundedPercent(double percent);

// "MAP3's picture differs from MAP2, the copy kept: 37%" (the percentage rounded, never shown as 0%
// or 100% unless it is).
std::string DifferenceNote(std::string_view member, std::string_view kept, double percent);
// "MAP7 and MAP9 show the same picture (2%) but are not duplicates by view".
std::string SamePictureNote(std::string_view a, std::string_view b, double percent);

}  // namespace maptool::picture

#endif  // TOOLS_MAPTOOL_PICTURE_CHECK_H_
