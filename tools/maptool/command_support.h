// What maptool's directory commands (list, plan, restore, export) share: working in a given
// directory for the length of one operation (the platform's file services work on the current
// directory), the texts of DOS error numbers and dates, quoted fields for CSV and the columns and
// widths of the text forms. Map texts go out as platform::Cp437Text, file names and arguments as
// platform::ShownText. Owns only the saved working directory of a ScopedDirectory; relies on the
// platform layer.
#ifndef TOOLS_MAPTOOL_COMMAND_SUPPORT_H_
#define TOOLS_MAPTOOL_COMMAND_SUPPORT_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "mapdupe/catalogue.h"
#include "platform/directory.h"
#include "platform/host_paths.h"
#include "platform/runtime_stop.h"

namespace maptool {

// Makes a directory the current one until the object is destroyed, which goes back to the directory
// that was current before (even a renamed one), saying so on the error stream when it cannot.
class ScopedDirectory {
 public:
  ScopedDirectory() = default;
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;
  ~ScopedDirectory();

  // On success returns true and dir is the current directory. On failure (dir missing, not a
  // directory, not searchable) returns false with "cannot use directory DIR: REASON" in *error, and
  // the current directory is unchanged. Call it once.
  bool Enter(const std::string& dir, std::string* error);

 private:
  platform::ScopedWorkingDirectory directory_;
};

// The text of a DOS error number: "access denied", "file not found", ... ("error N" for others).
std::string DosErrorText(int error);
// "Runtime error N at PLACE." as the programs would write it, followed by " (TEXT)".
std::string StopText(const platform::RuntimeStop& stop);

// The packed DOS date and time as "YYYY-MM-DD HH:MM:SS" (separator ' ') or "YYYY-MM-DDTHH:MM:SS".
// Fields out of their range are written as they are.
std::string DosTimeText(uint32_t packed, char separator = ' ');
// The same as an ISO 8601 time with its offset from UTC, "YYYY-MM-DDTHH:MM:SS+HH:MM", the offset
// the local time zone has at that date: what the JSON forms write.
std::string DosTimeIsoText(uint32_t packed);

// The JSON documents maptool writes begin with their format's version, raised when a member
// changes meaning or goes.
inline constexpr int kJsonFormatVersion = 1;
// An object with format_version as its first member.
json::JsonValue JsonDocument();

// One CSV field (RFC 4180): quoted when it holds a comma, a quote, CR or LF, quotes doubled.
std::string CsvField(std::string_view text);

// The width of UTF-8 text on a terminal: its characters.
size_t DisplayWidth(std::string_view text);

// Rows of cells as lines of left-aligned columns two blanks apart, each line ended; widths count
// UTF-8 characters. The last cell of a row is not padded.
std::string FormatColumns(const std::vector<std::vector<std::string>>& rows);

// The width the text forms of list and plan keep to, unless --wide asks for the full lines.
inline constexpr size_t kTextWidth = 80;
// The text with every line wider than width (in UTF-8 characters) broken at its last blank that
// fits, or at width where none does; a continuation line is indented four more than its line.
std::string WrapLines(std::string_view text, size_t width = kTextWidth);
// The text cut to width characters, its last one an ellipsis when it is cut.
std::string Shortened(std::string_view text, size_t width);

// A progress line that shows nothing.
class NoScanProgress : public mapdupe::ScanProgress {
 public:
  void Begin() override {}
  void Show(int64_t, int64_t) override {}
};

// A progress line on the error stream for a step over many maps that may take long ("LABEL: 1200 of
// 10000 maps"): written only when the stream is a terminal and the step has run for kDelay, then
// rewritten in place at most once every kInterval, and erased when the object is destroyed, so a
// quick run and a redirected stream see nothing.
class TerminalProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kDelay{1000};
  static constexpr std::chrono::milliseconds kInterval{100};

  // terminal: whether err is a terminal (by default: whether standard error is one); clock: the
  // time source, std::chrono::steady_clock when null. The step starts now.
  TerminalProgress(std::ostream& err, std::string label, std::optional<bool> terminal = std::nullopt,
                   Clock clock = nullptr);
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;
  ~TerminalProgress();

  void Show(size_t done, size_t total);
  // Show as a callable, for an operation that reports its progress.
  std::function<void(size_t, size_t)> Callback();

 private:
  std::ostream& err_;
  std::string label_;
  bool terminal_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
  size_t shown_length_ = 0;  // of the line on the screen; 0 when none is
};

// Every file name map*.ega in the current directory that the catalogue takes in or leaves out,
// with the trailer texts of the accepted ones: what list and plan report.
struct CatalogueReport {
  mapdupe::MapCatalogue catalogue;
  // For catalogue entry i (from 1): parameter_texts[i - 1] are its four key parameters as written.
  std::vector<std::array<std::string, 4>> parameter_texts;
  std::vector<mapdupe::LeftOutMap> left_out;
};

// Scans directory (the current one unless told) as mapdupe does, but goes on past files that cannot
// be read (they are left out as kUnreadable). On success returns true. On failure (the directory
// cannot be read) returns false with the reason in *error.
bool ScanForReport(CatalogueReport* report, std::string* error,
                   platform::Directory& directory = platform::CurrentDirectory());

// One line on why a map is left out, e.g. "shorter than 128 bytes (100 bytes): no trailer".
std::string LeftOutText(const mapdupe::LeftOutMap& map);
// A short code for scripts: "no-number", "short-file", "bad-header", "bad-parameter",
// "number-out-of-range", "unreadable".
std::string LeftOutCode(mapdupe::LeftOutReason reason);

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_COMMAND_SUPPORT_H_
