// Shared support of maptool's directory commands; see command_support.h.
#include "tools/maptool/command_support.h"

#include <algorithm>
#include <cstdio>

#include "mapfile/map_trailer.h"
#include "platform/cp437.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/shown_text.h"
#include "platform/terminal_screen.h"

namespace maptool {

// Turns DOS values, table cells and scan results into the text that commands print, and carries
// out the steps around them: entering a directory, scanning it and showing progress. ScanForReport
// fills a report through an observer the scan calls back; LeftOutText and LeftOutCode put a
// left-out map's reason into words. DisplayWidth and OffsetOfColumn must agree on what counts as
// one character, because WrapLines and Shortened measure with the first and cut with the second.
// ScopedDirectory and TerminalProgress clean up in their destructors, so their lifetime sets how
// long their effect lasts.
ScopedDirectory::~ScopedDirectory() {
  // Going back cannot fail in a way worth more than this: the directory is held open.
  std::string reason;
  // Runs even when Enter failed or was never called. A destructor cannot return an error, so a
  // failure goes to stderr.
  if (directory_.Leave(&reason) != platform::kOk) {
    std::fprintf(stderr, "maptool: cannot return to the working directory: %s\n", reason.c_str());
  }
}

bool ScopedDirectory::Enter(const std::string& dir, std::string* error) {
  std::string reason;
  // Tells two failures apart: the message names dir only when the step that failed was not keeping
  // the current directory.
  platform::ScopedWorkingDirectory::Step failed_step{};
  if (directory_.Enter(dir, &reason, &failed_step) == platform::kOk) return true;
  *error = failed_step == platform::ScopedWorkingDirectory::Step::kKeepCurrent
               ? "cannot keep the working directory: " + reason
               : "cannot use directory " + platform::ShownText(dir) + ": " + reason;
  return false;
}

std::string DosErrorText(int error) {
  switch (error) {
    case platform::kFileNotFound:
      return "file not found";
    case platform::kPathNotFound:
      return "path not found";
    case platform::kTooManyOpenFiles:
      return "too many open files";
    case platform::kAccessDenied:
      return "access denied";
    case platform::kInvalidHandle:
      return "invalid handle";
    case platform::kNotEnoughMemory:
      return "not enough memory";
    case platform::kInvalidAccess:
      return "invalid access";
    case platform::kWriteProtected:
      return "write-protected";
    case platform::kGeneralFailure:
      return "general failure";
    case platform::kSharingViolation:
      return "sharing violation";
    case platform::kFileExists:
      return "file exists";
    case platform::kDiskReadError:
      return "the file ends too soon";
    case platform::kDiskWriteError:
      return "write error";
    case platform::kHeapOverflow:
      return "not enough memory for a plane block";
    default:
      return "error " + std::to_string(error);
  }
}

std::string StopText(const platform::RuntimeStop& stop) {
  return platform::RuntimeErrorText(stop) + " (" + DosErrorText(stop.code) + ")";
}

std::string DosTimeText(uint32_t packed, char separator) {
  const platform::DosDateTime t = platform::UnpackDosTime(packed);
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", t.year, t.month, t.day, separator,
                t.hour, t.minute, t.second);
  return text;
}

std::string DosTimeIsoText(uint32_t packed) {
  const int32_t offset = platform::DosTimeUtcOffset(packed);
  // Hours and minutes come from the magnitude and the sign is written separately, so an offset of
  // -1800 seconds gives 30 minutes and "-00:30" keeps its sign.
  const uint32_t minutes = static_cast<uint32_t>(offset < 0 ? -offset : offset) / 60;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02u:%02u", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return DosTimeText(packed, 'T') + zone;
}

json::JsonValue JsonDocument() {
  json::JsonValue document = json::JsonValue::Object();
  document.Set("format_version", kJsonFormatVersion);
  return document;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // A quote inside the field is written twice: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and add nothing, so the two bytes C3 A9 count
  // as 1.
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

std::string FormatColumns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; the longest one sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // widths[i] is the maximum over the rows, so the unsigned subtraction cannot wrap below
      // zero.
      if (i + 1 < row.size()) line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

namespace {

// The byte offset of the character at display position column (or the text's end).
size_t OffsetOfColumn(std::string_view text, size_t column) {
  size_t offset = 0;
  // seen counts character starts only, so the result is where a character begins: in C3 A9 C3 A9,
  // column 1 is offset 2.
  for (size_t seen = 0; offset < text.size(); ++offset) {
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) continue;
    if (seen++ == column) return offset;
  }
  return text.size();
}

}  // namespace

std::string WrapLines(std::string_view text, size_t width) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // For an empty or all-blank line the search gives npos, which min turns into the line's
    // length.
    const size_t indent = std::min(line.find_first_not_of(' '), line.size());
    size_t floor = indent;  // a break leaves at least the indentation and one character
    // A continuation line starts with indent + 4 blanks. Requiring width to be at least indent + 6
    // means a hard break still takes two characters or more off the rest, so the loop ends;
    // narrower widths leave the line whole.
    while (DisplayWidth(line) > width && width > indent + 5) {
      const size_t limit = OffsetOfColumn(line, width);
      // The search includes limit itself, so a blank just past the width counts and the head may
      // fill the width exactly. With width 10, "one two three four" has limit 10 and the blank at
      // 7: "one two" goes out and "    three four" is broken again at 9.
      size_t cut = line.rfind(' ', limit);
      // When cut is npos this wraps to 0, but the next line then replaces both values.
      size_t resume = cut + 1;
      if (cut == std::string::npos || cut <= floor) cut = resume = limit;  // no blank: a hard break
      size_t head_end = cut;
      while (head_end > 0 && line[head_end - 1] == ' ') --head_end;
      out.append(line, 0, head_end);
      out += '\n';
      while (resume < line.size() && line[resume] == ' ') ++resume;
      line = std::string(indent + 4, ' ') + line.substr(resume);
      floor = indent + 4;
    }
    out += line;
    // A newline is added only where the text had one, so an unterminated last line stays
    // unterminated.
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string Shortened(std::string_view text, size_t width) {
  if (DisplayWidth(text) <= width) return std::string(text);
  // Without this, width - 1 below would wrap to a huge number.
  if (width == 0) return "";
  // One column is kept for the ellipsis: at width 12, the 13 characters of "MAP000009.EGA" become
  // the first 11 and the ellipsis.
  return std::string(text.substr(0, OffsetOfColumn(text, width - 1))) + "\u2026";
}

namespace {

// Collects the report during the scan. Each Accepted call appends one row, so matching rows to
// catalogue entries relies on the calls coming in catalogue order. It holds a plain pointer, so
// the report must outlive it.
class ReportObserver : public mapdupe::ScanObserver {
 public:
  explicit ReportObserver(CatalogueReport* report) : report_(report) {}
  void Accepted(const mapdupe::MapEntry& entry, const mapfile::MapTrailer& trailer) override {
    std::array<std::string, 4> texts;
    for (size_t i = 0; i < 4; ++i) {
      // The entry's projection selects which four trailer fields are its key parameters.
      texts[i] = mapfile::TrailerFieldText(trailer, mapfile::kParameterFields[entry.projection][i]);
    }
    report_->parameter_texts.push_back(std::move(texts));
  }
  void LeftOut(const mapdupe::LeftOutMap& map) override { report_->left_out.push_back(map); }
  bool ContinuePastFailures() const override { return true; }

 private:
  CatalogueReport* report_;
};

}  // namespace

// start_ is read from clock_, so clock_ must stay declared before it in the class: members are
// initialized in declaration order. The 2 is the file descriptor of standard error, whatever
// stream err is.
TerminalProgress::TerminalProgress(std::ostream& err, std::string label, std::optional<bool> terminal,
                                   Clock clock)
    : err_(err),
      label_(std::move(label)),
      terminal_(terminal.value_or(platform::IsTerminal(2))),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      start_(clock_()) {}

TerminalProgress::~TerminalProgress() {
  // Zero means Show wrote nothing, so nothing is erased and a redirected stream gets no stray
  // control characters.
  if (shown_length_ == 0) return;
  err_ << '\r' << std::string(shown_length_, ' ') << '\r' << std::flush;
}

void TerminalProgress::Show(size_t done, size_t total) {
  if (!terminal_) return;
  const auto now = clock_();
  if (now - start_ < kDelay) return;
  // The interval applies only once a line is on the screen. Calls at 900, 1000, 1050 and 1100 ms
  // after the start do nothing, write, do nothing and write.
  if (shown_length_ != 0 && now - last_ < kInterval) return;
  last_ = now;
  const std::string line = label_ + ": " + std::to_string(done) + " of " + std::to_string(total) + " maps";
  err_ << '\r' << line;
  // Blanks cover the tail of a longer earlier line; writing the line again leaves the cursor at
  // its end.
  if (line.size() < shown_length_) err_ << std::string(shown_length_ - line.size(), ' ') << '\r' << line;
  err_ << std::flush;
  shown_length_ = std::max(shown_length_, line.size());
}

// The callable holds this, so it must not be used after the object is destroyed.
std::function<void(size_t, size_t)> TerminalProgress::Callback() {
  return [this](size_t done, size_t total) { Show(done, total); };
}

bool ScanForReport(CatalogueReport* report, std::string* error, platform::Directory& directory) {
  *report = CatalogueReport{};
  // The report was emptied just before, so one used for an earlier scan does not gain a second set
  // of rows.
  ReportObserver observer(report);
  NoScanProgress progress;
  try {
    mapdupe::ScanCatalogue(&report->catalogue, &progress, &observer, directory);
  } catch (const platform::RuntimeStop& stop) {
    *error = "cannot read the directory: " + StopText(stop);
    // Rows the observer added before the stop remain in *report, so its contents are not a full
    // result after a failure.
    return false;
  }
  return true;
}

std::string LeftOutText(const mapdupe::LeftOutMap& map) {
  using mapdupe::LeftOutReason;
  switch (map.reason) {
    case LeftOutReason::kNoNumber:
      return "no map number between MAP and .EGA";
    case LeftOutReason::kShortFile:
      return "shorter than 128 bytes (" + std::to_string(map.size) + " bytes): no trailer";
    case LeftOutReason::kBadHeader:
      return "first word " + std::to_string(map.header_word) +
             " is not 28000 (EGA), 38400 (VGA) or 60000 (SVGA)";
    case LeftOutReason::kBadParameter:
      return "key parameter " + std::to_string(map.parameter) + " (trailer field " +
             std::to_string(map.field) + ") \"" + platform::Cp437Text(map.field_text) + "\" is not a number";
    case LeftOutReason::kNumberOutOfRange:
      return "map number " + std::to_string(map.number) + " is outside 0 to 65535";
    case LeftOutReason::kUnreadable:
      // The scan went on past this file, so the stop is rebuilt from the recorded error and place
      // to quote the message mapdupe ends with.
      return "cannot be read: " + DosErrorText(map.error) + "; mapdupe stops here with " +
             platform::RuntimeErrorText(platform::RuntimeStop{map.error, map.place});
  }
  // Reached only for a value outside the cases above; a new reason needs a case here and in
  // LeftOutCode.
  return "";
}

// Scripts compare these codes, so they must stay the same even when the wording in LeftOutText
// changes.
std::string LeftOutCode(mapdupe::LeftOutReason reason) {
  using mapdupe::LeftOutReason;
  switch (reason) {
    case LeftOutReason::kNoNumber:
      return "no-number";
    case LeftOutReason::kShortFile:
      return "short-file";
    case LeftOutReason::kBadHeader:
      return "bad-header";
    case LeftOutReason::kBadParameter:
      return "bad-parameter";
    case LeftOutReason::kNumberOutOfRange:
      return "number-out-of-range";
    case LeftOutReason::kUnreadable:
      return "unreadable";
  }
  return "";
}

}  // namespace maptool
