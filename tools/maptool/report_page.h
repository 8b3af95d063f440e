// The report page: one self-contained HTML document showing a clean-up before it is made. It takes a
// plain data model that the caller fills (counts, groups in review order with each member's listing
// line, decision, reason, picture notes and thumbnail, the maps without duplicates, the retired files
// with their restore commands) and decides nothing itself. The page works offline: no script, no
// external file, thumbnails inline as data: URLs, styles in the page. Every text of the model is
// escaped, names and titles being whatever the disk holds. Sized for 10,000 maps in 1,000 groups:
// flat elements, lazily decoded images, the maps without duplicates as one preformatted block.
#ifndef TOOLS_MAPTOOL_REPORT_PAGE_H_
#define TOOLS_MAPTOOL_REPORT_PAGE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace maptool::report {

struct Count {
  std::string label;  // "maps", "duplicate groups", ...
  uint64_t value = 0;
};

struct Member {
  std::string name;                    // the map's file name, for the image's text
  std::string listing_line;            // the member's line as MAPDUPE lists it
  std::string decision;                // "keep", "delete", ...
  std::string reason;                  // why, in a few words
  std::vector<std::string> notes;      // picture-check notes
  std::vector<uint8_t> thumbnail_png;  // a small 4:3 PNG; empty: none (the page says so)
  std::string error;                   // why its picture cannot be shown ("" when it can)
};

struct Group {
  std::string heading;  // e.g. its number and view
  std::vector<Member> members;
};

struct RetiredFile {
  std::string name;             // e.g. MAP3.001
  std::string restore_command;  // the maptool restore command that brings it back
};

// A map without duplicates as a thumbnail (with --all).
struct Thumbnail {
  std::string name;
  std::vector<uint8_t> png;  // empty: none
};

struct ReportModel {
  std::string title;
  std::vector<Count> summary;
  std::vector<Group> groups;
  std::vector<std::string> notes;            // across groups: same picture, not a duplicate by view
  std::vector<std::string> single_maps;      // listing lines of the maps without duplicates
  std::vector<Thumbnail> single_thumbnails;  // their thumbnails, when wanted
  std::vector<std::string> picture_errors;   // maps without duplicates whose picture cannot be shown
  std::vector<std::string> left_out;         // map files not catalogued, each with why
  std::vector<RetiredFile> retired;
};

// How every page begins; a file that begins so is a report page (see report_command.h).
inline constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"generator\" content=\"maptool report\">";

// Text for HTML content and quoted attribute values: & < > " ' as character references; every
// control character but tab and line feed, and every byte that does not begin a well-formed UTF-8
// sequence, as U+FFFD.
std::string HtmlEscape(std::string_view text);

// Standard base64 (RFC 4648, with "=" padding).
std::string Base64(std::span<const uint8_t> bytes);

// The whole page, UTF-8.
std::string RenderReportPage(const ReportModel& model);

}  // namespace maptool::report

#endif  // TOOLS_MAPTOOL_REPORT_PAGE_H_
