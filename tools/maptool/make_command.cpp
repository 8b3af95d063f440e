// "maptool make": option parsing, rendering and the all-or-nothing creation of the two files.
#include "tools/maptool/make_command.h"

#include <ctime>
#include <filesystem>

#include "mapfile/map_trailer.h"
#include "mapfile/number_parse.h"
#include "mapfile/resolution.h"
#include "platform/directory_lock.h"
#include "platform/host_paths.h"
#include "platform/new_file.h"
#include "tools/maptool/command_options.h"

namespace maptool {
namespace {

namespace fs = std::filesystem;

bool IsPrintableAscii(std::string_view text) {
  for (char c : text) {
    // Bytes from 0x80 up are refused whether char is signed or not: 0x82 is -126 in the first
    // case, below 0x20, and 130 in the second, above 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Checks a text option: printable ASCII, length from min_length to max_length.
bool CheckText(const char* what, const std::string& text, size_t min_length, size_t max_length,
               std::string* error) {
  if (!IsPrintableAscii(text)) {
    *error = std::string(what) + " \"" + text + "\" holds characters other than printable ASCII";
    return false;
  }
  // The text is plain ASCII by now, so its size in bytes is its number of characters. A minimum of
  // 0 admits the empty text and words the limit as "at most 21"; otherwise it reads "2 to 19".
  if (text.size() < min_length || text.size() > max_length) {
    *error = std::string(what) + " \"" + text + "\" must have " +
             (min_length > 0 ? std::to_string(min_length) + " to " : std::string("at most ")) +
             std::to_string(max_length) + " characters";
    return false;
  }
  return true;
}

// Accepts digits only, so a sign, a blank or a decimal point gives nullopt. Leading zeros are
// allowed: "007" is map 7 and makes MAP7.EGA.
std::optional<uint16_t> ParseMapNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after each digit, so that a long text cannot overflow: the value is at most 65535
    // before a step and 655359 after it, which fits 32 bits.
    if (value > 65535) return std::nullopt;
  }
  // The loop has already kept the value to 65535, so what this still refuses is 0, "000" included.
  // The catalogue's range begins at 0, but this command makes no map of that number.
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Parses the digits of text[pos, pos + count) as a number.
std::optional<int> Digits(std::string_view text, size_t pos, size_t count) {
  // Callers pass a count of at most 4, so the value stays far inside an int.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The parameter texts joined by blanks: "50.01 10 95 0".
std::string ParameterList(const MapView& view) {
  std::string list;
  for (const std::string& text : view.texts) {
    // A view may leave some of its four texts empty; skipping them avoids doubled or trailing
    // blanks in the list.
    if (text.empty()) continue;
    if (!list.empty()) list += ' ';
    list += text;
  }
  return list;
}

}  // namespace

// The ranges, lengths and formats told here are enforced in ParseMakeRequest and ParseLocalDate,
// so a change to one of them has to be made in both places.
const char kMakeHelp[] =
    "Usage: maptool make [OPTIONS] NUMBER\n"
    "\n"
    "Renders a view of the Earth into the new map file MAPn.EGA (n = NUMBER, 1 to 65535) and writes\n"
    "its data file SOLn.DAT beside it. Existing files are never replaced.\n"
    "\n"
    "Options:\n"
    "  -r, --resolution RES   ega (640x350), vga (640x480, the default) or svga (800x600)\n"
    "  -p, --projection PROJ  equirec (the default), polar, ortho or equiaz\n"
    "  -k, --params LIST      the key parameters, comma-separated, at most 7 characters each:\n"
    "                           equirec  centre longitude, centre latitude, width, height\n"
    "                                    (default 0,0,360,180)\n"
    "                           polar    central meridian, centre latitude, width, height\n"
    "                                    (default 0,90,120,90; a negative latitude looks south)\n"
    "                           ortho    centre latitude, centre longitude, globe diameter in\n"
    "                                    percent of the screen height, rotation (default 30,0,95,0)\n"
    "                           equiaz   centre latitude, centre longitude[, radius in degrees]\n"
    "                                    (default 90,0,180)\n"
    "  -o, --options LETTERS  the map's option letters, capitals A to Z (E: shown with the second\n"
    "                         palette)\n"
    "  -t, --title TEXT       the map's name, at most 21 characters\n"
    "  -s, --stamp TEXT       a stamp row of 2 to 19 characters in the image\n"
    "  -g, --grid DEGREES     graticule lines every DEGREES (1 to 90; 0, the default, draws none)\n"
    "  -i, --image FILE       the equirectangular JPEG picture of the Earth\n"
    "                         (default /usr/share/xplanet/images/earth.jpg)\n"
    "  -C, --directory DIR    where to write the files (default: the current directory)\n"
    "  -d, --date DATE        the files' date: YYYY-MM-DD[THH:MM[:SS]], local time, 1980 to 2107\n"
    "  -h, --help             show this help\n";

// The letters are first turned into flags and the E is looked for there, so the choice of palette
// follows the flag reader and not the raw text: "AE" gives kE, an empty text kPlain.
PaletteKind PaletteOf(const MakeRequest& request) {
  return mapfile::FlagsFromOptionText(request.options).view().find('E') != std::string::npos
             ? PaletteKind::kE
             : PaletteKind::kPlain;
}

std::optional<int64_t> ParseLocalDate(std::string_view text) {
  // YYYY-MM-DD, then optionally T or blank, HH:MM and optionally :SS.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
  // The three lengths let through above make every fixed position below valid: 4 and 7 exist in 10
  // characters, 10 and 13 in 16, and 16 in 19.
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  // These start at zero and not at nullopt, so a date without a time passes the check below and
  // means local midnight.
  std::optional<int> hour = 0, minute = 0, second = 0;
  if (text.size() >= 16) {
    if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':') return std::nullopt;
    hour = Digits(text, 11, 2);
    minute = Digits(text, 14, 2);
    if (text.size() == 19) {
      if (text[16] != ':') return std::nullopt;
      second = Digits(text, 17, 2);
    }
  }
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Days up to 31 pass for every month here; whether the month has that day is settled after
  // mktime. The limits on the year also keep the result well above -1, so that value can only mean
  // failure.
  if (*year < 1980 || *year > 2107 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0: 1994-07-09 becomes 94, 6 and 9.
  tm.tm_year = *year - 1900;
  tm.tm_mon = *month - 1;
  tm.tm_mday = *day;
  tm.tm_hour = *hour;
  tm.tm_min = *minute;
  tm.tm_sec = *second;
  // A negative value lets mktime find out whether summer time holds on that date; a fixed 0 or 1
  // would put dates in the other half of the year an hour off.
  tm.tm_isdst = -1;
  // mktime rewrites tm in its normal form, which the comparison below needs: 2023-02-30 comes back
  // as 2 March, and its day 2 differs from the 30 asked for.
  const time_t seconds = std::mktime(&tm);
  // mktime moves a day that does not exist (30 February) into the next month: refuse those.
  if (seconds == static_cast<time_t>(-1) || tm.tm_mday != *day || tm.tm_mon != *month - 1)
    return std::nullopt;
  return static_cast<int64_t>(seconds);
}

bool ParseMakeRequest(const ParsedArguments& parsed, MakeRequest* request, std::string* error) {
  // Everything is gathered in a local request that starts with the defaults and is moved out only
  // at the end, so an option that is absent keeps its default.
  MakeRequest result;
  if (parsed.positional.size() != 1) {
    *error = parsed.positional.empty() ? "the map number is missing" : "only one map number can be given";
    return false;
  }
  const std::optional<uint16_t> number = ParseMapNumber(parsed.positional[0]);
  if (!number) {
    *error = "map number \"" + parsed.positional[0] + "\" is not a number from 1 to 65535";
    return false;
  }
  result.number = *number;

  if (const std::string* value = parsed.Value("resolution")) {
    const auto resolution = mapfile::ResolutionFromName(*value);
    if (!resolution) {
      *error = "resolution \"" + *value + "\" is not ega, vga or svga";
      return false;
    }
    result.resolution = *resolution;
  }
  // The projection has to be known before the parameters are read, because it decides both what
  // they mean and which ones stand in when none are given.
  Projection projection = Projection::kEquiRec;
  if (const std::string* value = parsed.Value("projection")) {
    const auto named = ProjectionFromName(*value);
    if (!named) {
      *error = "projection \"" + *value + "\" is not equirec, polar, ortho or equiaz";
      return false;
    }
    projection = *named;
  }
  const std::string* params = parsed.Value("params");
  // The default list goes through the same parser as the user's, so the view's texts are filled in
  // either way. "-p polar" alone thus renders with the polar defaults 0,90,120,90 and not those of
  // equirec.
  if (!ParseMapView(projection, params != nullptr ? *params : std::string(DefaultParameters(projection)),
                    &result.view, error)) {
    return false;
  }
  if (const std::string* value = parsed.Value("options")) {
    if (!CheckText("option letters", *value, 0, mapfile::kMaxFieldText, error)) return false;
    // mapdupe reads only the capitals A to Z of the field: anything else would be dropped unseen.
    if (value->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
      *error = "option letters \"" + *value + "\" must be capitals A to Z, such as E";
      return false;
    }
    result.options = *value;
  }
  // An empty title is allowed and is the same as giving none.
  if (const std::string* value = parsed.Value("title")) {
    if (!CheckText("title", *value, 0, mapfile::kMaxNameText, error)) return false;
    result.title = *value;
  }
  // Here an empty text is refused, unlike for the title: no stamp is asked for by leaving the
  // option out, and the optional then stays unset.
  if (const std::string* value = parsed.Value("stamp")) {
    if (!CheckText("stamp", *value, 2, 19, error)) return false;
    result.stamp = *value;
  }
  if (const std::string* value = parsed.Value("grid")) {
    const std::optional<double> step = mapfile::ParseReal(*value);
    // Zero means no lines and is the one value allowed below 1: 0.5 is refused, 1 and 90 are both
    // accepted.
    if (!step || (*step != 0 && (*step < 1 || *step > 90))) {
      *error = "grid \"" + *value + "\" is not 0 or a number of degrees from 1 to 90";
      return false;
    }
    result.grid_step = *step;
  }
  // The two paths are taken unchecked. A bad one shows only when RunMake loads the picture or
  // WriteMapFiles looks into the directory.
  if (const std::string* value = parsed.Value("image")) result.picture = *value;
  if (const std::string* value = parsed.Value("directory")) result.directory = *value;
  if (const std::string* value = parsed.Value("date")) {
    // An unset date has two meanings, told apart here: with the option given it is an error,
    // without it the files keep the time at which they were written.
    result.date = ParseLocalDate(*value);
    if (!result.date) {
      *error = "date \"" + *value + "\" is not YYYY-MM-DD[THH:MM[:SS]] of a day from 1980 to 2107";
      return false;
    }
  }
  *request = std::move(result);
  return true;
}

bool BuildMapBytes(const MakeRequest& request, const EarthPicture& picture, std::vector<uint8_t>* bytes,
                   std::string* error) {
  RenderSettings settings;
  settings.resolution = request.resolution;
  // The palette is derived from the same option letters that go into the trailer below, so the
  // colours rendered and the map's E flag cannot disagree.
  settings.palette = PaletteOf(request);
  settings.grid_step = request.grid_step;

  mapfile::MapDescription map;
  map.image = RenderMap(picture, request.view, settings);
  map.stamp = request.stamp;
  map.trailer.projection = std::string(ProjectionKeyword(request.view.projection));
  map.trailer.options = request.options;
  map.trailer.name = request.title;
  const auto& texts = request.view.texts;
  // All four texts are handed over whatever the projection; for one with fewer parameters the
  // remaining texts are empty.
  mapfile::PlaceKeyParameters({texts[0], texts[1], texts[2], texts[3]}, &map.trailer);
  // EquiAz keeps only its centre as key parameters; its radius goes into field 7.
  if (request.view.projection == Projection::kEquiAz) map.trailer.field(7) = texts[2];
  // BuildMapFile leaves its bare reason in *error, and the line below puts the context in front of
  // it. The joined text is complete before it is assigned, so reading and writing the same string
  // is fine.
  if (!mapfile::BuildMapFile(map, bytes, error)) {
    *error = "the image cannot be encoded: " + *error;
    return false;
  }
  return true;
}

// The casts need the values of Projection to be the numbers that mapfile::ProjectionName takes;
// reordering the enum would misname the view here and in RunMake's report. With parameters 0, 90,
// 120, 90 and the title Arctic the line ends in "0 90 120 90 Arctic"; an empty title leaves the
// blank before the CR LF.
std::string DataFileText(const MakeRequest& request) {
  return MapFileName(request.number) + " " + std::string(mapfile::ResolutionName(request.resolution)) + " " +
         std::string(mapfile::ProjectionName(static_cast<uint8_t>(request.view.projection))) + " " +
         ParameterList(request.view) + " " + request.title + "\r\n";
}

bool WriteMapFiles(const MakeRequest& request, const std::vector<uint8_t>& map_bytes, std::string* error) {
  const std::string map_name = MapFileName(request.number);
  const std::string data_name = DataFileName(request.number);
  const fs::path directory(request.directory);
  // The search ignores letter case, since on a file system that tells cases apart a map7.ega would
  // not stop the creation of MAP7.EGA. It runs before anything is written, so the usual refusal
  // leaves no trace.
  for (const std::string& name : {map_name, data_name}) {
    std::string found, reason;
    // A failed search is an error in itself; only a search that succeeds with found left empty
    // means that the name is free.
    if (platform::FindNameAnyCase(request.directory, name, &found, &reason) != platform::kOk) {
      *error = request.directory + ": " + reason;
      return false;
    }
    if (!found.empty()) {
      *error = (directory / found).string() + " exists already; it is left as it is";
      return false;
    }
  }
  // Both files are written in full and flushed under hidden temporary names before either gets its
  // name; then the data file is named first and the map last, so the map's presence means the pair
  // is complete. A run stopped at any write leaves only temporaries, which the next make of the
  // number removes; one stopped between the two renames leaves a data file without its map, which
  // sweeper removes like any data file whose map is gone. Never half a map, nor a map without data.
  const std::string text = DataFileText(request);
  // The span only points into text, which therefore has to stay alive and unchanged until the data
  // file is written.
  const std::span<const uint8_t> data_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Both objects are declared outside the loop because they carry the unfinished files from the
  // writing stage to the commits further down.
  platform::NewFile data, map;
  const std::pair<platform::NewFile*, std::span<const uint8_t>> files[] = {{&data, data_bytes},
                                                                           {&map, map_bytes}};
  for (const auto& [file, bytes] : files) {
    const std::string path = (directory / (file == &map ? map_name : data_name)).string();
    std::string reason;
    // Each step runs only if the one before succeeded, so reason belongs to the first failure. The
    // date comes after the write, because writing would set the modification time anew.
    platform::DosError err = file->Begin(path, &reason);
    if (err == platform::kOk) err = file->Write(bytes, &reason);
    if (err == platform::kOk && request.date) err = file->SetModificationTime(*request.date, &reason);
    if (err != platform::kOk) {
      *error = path + (err == platform::kFileExists ? " exists already; it is left as it is" : ": " + reason);
      return false;
    }
  }
  // The two names appear as one change of the directory to our other programs: a sweeper never sees
  // the data file without its map.
  const platform::DirectoryLock lock(request.directory);
  // The data file comes first in this list, and that order is what makes the map's name appear
  // last. The lock is held until the function returns, so it covers the undo below as well.
  for (platform::NewFile* file : {&data, &map}) {
    std::string reason;
    // A file that took the name since the search above is reported here as kFileExists and is not
    // replaced.
    const platform::DosError err = file->Commit(&reason);
    if (err == platform::kOk) continue;
    *error = file->path() +
             (err == platform::kFileExists ? " exists already; it is left as it is" : ": " + reason);
    // Undo our own data file, and only while its name still leads to the file we made.
    if (file == &map && platform::IdentityOfPath(data.path()) == data.identity())
      platform::RemovePath(data.path());
    // Leaving at the first failure means that the map is never named after the data file has
    // failed. In that case nothing has its name yet and there is nothing to undo.
    return false;
  }
  return true;
}

int RunMake(const MakeRequest& request, std::ostream& out, std::ostream& err) {
  std::string error;
  EarthPicture picture;
  std::vector<uint8_t> bytes;
  // The steps run from left to right and stop at the first failure, whose reason is then in error.
  // The files come last, so a picture that cannot be read or encoded leaves the directory
  // untouched.
  if (!EarthPicture::LoadJpeg(request.picture, &picture, &error) ||
      !BuildMapBytes(request, picture, &bytes, &error) || !WriteMapFiles(request, bytes, &error)) {
    err << "maptool make: " << error << "\n";
    return StatusCode(ExitStatus::kError);
  }
  // The size given is that of the map file alone, and the line appears only once both files have
  // their names.
  out << "wrote " << MapFileName(request.number) << " (" << mapfile::ResolutionName(request.resolution) << " "
      << mapfile::ProjectionName(static_cast<uint8_t>(request.view.projection)) << " "
      << ParameterList(request.view) << ", " << bytes.size() << " bytes) and " << DataFileName(request.number)
      << "\n";
  return StatusCode(ExitStatus::kSuccess);
}

}  // namespace maptool
