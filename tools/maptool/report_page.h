// The report page: one self-contained HTML document for deciding what a clean-up may delete. It takes
// a plain data model that the caller fills (counts, groups in review order with each member's
// pictures, listing line, decision, reason, size, date, data files and picture notes, the maps
// without duplicates, the data files sweeper go deletes, the files left out, the retired files with
// their restore commands) and decides nothing itself. Each group is one row of member cards (wrapping
// on a narrow window), each decision a coloured badge with its words, a member that goes framed in
// red; a click on a picture opens its larger view. The page works offline: no script, no external
// file, pictures inline as data: URLs, styles in the page. Every text of the model is escaped, names
// and titles being whatever the disk holds. Sized for 10,000 maps in 1,000 groups: flat elements,
// lazily decoded images, the maps without duplicates as one preformatted block.
#ifndef TOOLS_MAPTOOL_REPORT_PAGE_H_
#define TOOLS_MAPTOOL_REPORT_PAGE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace maptool::report {

struct Count {
  std::string value;  // "7", "1.2 MB", ...
  std::string label;  // "maps catalogued", ...
};

// What the clean-up does with a member, each with a badge of its own colour.
enum class Decision {
  kKeep,          // kept
  kDelete,        // mapdupe go deletes it
  kRefused,       // mapdupe go would delete it, but the deletion will be refused: the file stays
  kAboveDisplay,  // better than the display shows: never deleted
};

// A map's pictures. The larger view is an overlay shown when the page's address names its anchor
// (a link to "#anchor"), so it needs no script; the page holds one overlay per anchor.
struct Picture {
  std::string name;                    // the map's file name, for the images' text
  std::string anchor;                  // the id of its larger view; "" for none
  std::vector<uint8_t> thumbnail_png;  // 4:3, shown at its own size; empty: none (the page says so)
  std::vector<uint8_t> view_png;       // the picture at its own size, shown 4:3 at 640 px or more
};

// A file the clean-up deletes or the page names, with its size in bytes (-1: not known).
struct SizedFile {
  std::string name;
  int64_t size = -1;
  std::string note;  // why, what it is, ...
};

struct Member {
  Picture picture;
  std::string listing_line;  // the member's line as MAPDUPE lists it
  Decision decision = Decision::kKeep;
  std::string reason;              // why, in a few words
  int64_t size = -1;               // the map file's size in bytes
  std::string date;                // its date and time
  std::vector<SizedFile> data;     // its data files that sweeper go deletes after it
  std::vector<std::string> notes;  // picture-check notes
  std::string error;               // why its picture cannot be shown ("" when it can)
};

// Two pictures side by side with what the picture check says of them.
struct PictureNote {
  std::string text;
  Picture first, second;
};

struct Group {
  std::string id;       // its anchor, to come back to from a larger view
  std::string heading;  // e.g. its number and view
  std::vector<Member> members;
  bool no_copy_stays = false;     // every member goes: nothing of the view is left
  uint64_t map_bytes_freed = 0;   // by the maps mapdupe go deletes
  uint64_t data_bytes_freed = 0;  // by their data files, with sweeper go
  std::vector<PictureNote> picture_notes;
};

struct RetiredFile {
  std::string name;             // e.g. MAP3.001 (MAP3.EGA)
  int64_t size = -1;            // bytes, its data file's included
  std::string restore_command;  // the maptool restore command that brings it back
};

struct ReportModel {
  std::string title;
  std::vector<Count> summary;
  std::vector<Group> groups;
  std::vector<PictureNote> notes;           // across groups: same picture, not a duplicate by view
  std::vector<std::string> single_maps;     // listing lines of the maps without duplicates
  std::vector<Picture> single_pictures;     // their pictures, when wanted
  std::vector<std::string> picture_errors;  // maps without duplicates whose picture cannot be shown
  std::vector<SizedFile> data_files;        // what sweeper go deletes, in its order, with why
  std::vector<SizedFile> left_out;          // map files not catalogued, each with why
  std::vector<RetiredFile> retired;
};

// How every page begins; a file that begins so is a report page (see report_command.h).
inline constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"generator\" content=\"maptool report\">";

// Text for HTML content and quoted attribute values: & < > " ' as character references; every
// control character but tab and line feed (C0, DEL, C1 and the bidirectional controls: what
// platform::IsControlCharacter names), and every byte that does not begin a well-formed
// UTF-8 sequence, as U+FFFD. Every text of the page goes through it.
std::string HtmlEscape(std::string_view text);

// Standard base64 (RFC 4648, with "=" padding).
std::string Base64(std::span<const uint8_t> bytes);

// A size in bytes with its digits grouped: "1,234,567 bytes" ("size unknown" for a negative one).
std::string BytesText(int64_t bytes);
// A size as people read it: "980 bytes", "12.3 KB", "4.5 MB" (units of 1,024).
std::string SizeText(uint64_t bytes);

// The whole page, UTF-8.
std::string RenderReportPage(const ReportModel& model);

}  // namespace maptool::report

#endif  // TOOLS_MAPTOOL_REPORT_PAGE_H_
