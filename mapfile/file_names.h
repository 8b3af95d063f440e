// The names of the files the programs work on, both ways: maps MAPn.EGA, data files SOLn.DAT and
// their retirements .OLD and .001 to .999, in any letter case. ParseFileName reads a name into its
// parts; the builders below write the names the programs create, ask for and search with. Every
// rule about these names lives here. Pure; relies on platform/files.h for capitals.
#ifndef MAPFILE_FILE_NAMES_H_
#define MAPFILE_FILE_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mapfile {

enum class FileKind : uint8_t { kMap, kDataFile, kRetiredMap, kRetiredDataFile };

// A name of ours read into its parts. number_text points into the name parsed.
struct FileName {
  FileKind kind = FileKind::kMap;
  std::string_view number_text;  // between "MAP" or "SOL" and the last dot, as spelt (any text)
  int retirement = -1;           // RetirementCandidate of the extension; -1 for a map or data file

  bool is_map() const { return kind == FileKind::kMap || kind == FileKind::kRetiredMap; }
  bool is_retired() const { return retirement >= 0; }
};

// "MAP" or "SOL" in any case, then anything up to the last dot, then the extension: "EGA" after
// "MAP", "DAT" after "SOL", or a retirement extension after either. Anything else is not ours.
std::optional<FileName> ParseFileName(std::string_view name);

// A name the programs read, keep or retire, which no other file of ours may take.
bool IsMapOrDataName(std::string_view name);

// The number text of a name of ours in capitals (as the catalogue compares and shows it), "" for a
// name that is not ours.
std::string NumberText(std::string_view name);

// The retirement extensions in the order they are tried: candidate 0 is "old", candidates 1 to 999
// are "001" to "999" (kRetirementCandidates in all). RetirementCandidate reads one back in any
// letter case ("OLD" 0, "042" 42); -1 for anything else, "000" included.
inline constexpr int kRetirementCandidates = 1000;
std::string RetirementExtension(int candidate);
int RetirementCandidate(std::string_view extension);

// The names of map and data file number n as the programs write and ask for them: "MAP" or "SOL",
// the number in decimal, ".EGA" or ".DAT", in capitals (as maps are written, so the exact spelling
// is the one on disk).
std::string MapFileName(uint32_t number);
std::string DataFileName(uint32_t number);
// The name a retired file of ours comes back to: its kind's prefix and extension in capitals around
// its number text in capitals ("map12.001" gives "MAP12.EGA").
std::string OriginalName(const FileName& name);

// The name of the PNG file maptool export writes for the map file file_name into a directory: the
// name without the maps' extension .EGA (any case; "MAPn.EGA" gives "MAPn.png", "world.ega"
// "world.png"), a name with another extension (a retired map MAP2.001) whole before ".png".
std::string PngFileName(std::string_view file_name);

// The names the dialogues show for the number text n of a map: ShownRetiredMapName and
// ShownRetiredDataFileName "mapN.ega" and "solN.dat" (the retirement lines), ShownDeletedMapName
// "MAPN.ega" (the unattended deletion's line) and ShownMapNumber "MAPN" (the review's listing).
std::string ShownRetiredMapName(std::string_view number_text);
std::string ShownRetiredDataFileName(std::string_view number_text);
std::string ShownDeletedMapName(std::string_view number_text);
std::string ShownMapNumber(std::string_view number_text);

// The search patterns of the maps and of the data files.
inline constexpr std::string_view kMapPattern = "map*.ega";
inline constexpr std::string_view kDataFilePattern = "sol*.dat";

}  // namespace mapfile

#endif  // MAPFILE_FILE_NAMES_H_
