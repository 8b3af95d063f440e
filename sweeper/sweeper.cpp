// SWEEPER's one pass: search, questions, summary, confirmation, deletions.
#include "sweeper/sweeper.h"

#include <cstddef>

#include "mapfile/file_names.h"
#include "platform/ascii.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/directory_lock.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/runtime_stop.h"
#include "platform/signal_hold.h"
#include "platform/write_all.h"

namespace sweeper {

namespace {

constexpr size_t kAnswerCapacity = 15;

// A data file marked for deletion: its number and the on-disk name the search found, so the deletion
// acts on that very file even when another differs from it only in letter case.
struct MarkedFile {
  uint32_t number;
  std::string disk_name;
};

// The state of one run. Counts are 64-bit: a directory can hold far more than 32767 data files.
struct Sweep {
  bool auto_mode = false;
  uint64_t found_count = 0;
  uint64_t no_map_count = 0;
  uint64_t left_out_count = 0;  // names SOL*.DAT without a valid number: passed over, kept
  std::vector<MarkedFile> marked;
};

void ConsiderDataFile(const platform::FoundFile& found, std::optional<uint32_t> number, bool orphan,
                      Sweep* sweep, platform::Console& console) {
  if (!number) {
    ++sweep->left_out_count;
    return;
  }
  ++sweep->found_count;
  // The search's listing answers, every spelling at once; the deletion asks the disk again
  // (DeleteMarkedFile).
  if (!orphan) return;
  ++sweep->no_map_count;

  std::string answer = "D";
  if (!sweep->auto_mode) {
    console.Write(found.name + " has no map file, [D]elete,[S]ave,Delete [A]ll - ");
    answer = console.ReadLine(kAnswerCapacity);
  }
  if (answer.empty()) answer.assign(1, 'S');
  const char choice = platform::AnswerLetter(answer);
  if (choice == 'A') sweep->auto_mode = true;
  if (choice != 'S') sweep->marked.push_back({*number, found.disk_name});
}

// Asks the final question until an answer begins with Y or N. End of input means No.
bool ConfirmDeletion(platform::Console& console) {
  for (;;) {
    console.Write("Delete marked files [Y]es/[N]o - ");
    const std::string answer = console.ReadLine(kAnswerCapacity);
    const char choice = platform::AnswerLetter(answer);
    if (choice == 'Y') return true;
    if (choice == 'N') return false;
    if (answer.empty() && console.input_ended()) return false;
  }
}

void DeleteMarkedFile(const MarkedFile& file, platform::Console& console) {
  // The deletion and its line are one step: a signal waits for the line, a line that cannot be
  // written is told on standard error, and once the output has gone nothing more is deleted.
  console.BeginAct();
  const platform::SignalHold hold;
  // The very file the search found, and only while its map is still missing: a map that has come
  // back since the scan or the question keeps its data file.
  platform::ClearFailureReason();
  const platform::DosError result = platform::DeleteFileIf(file.disk_name, [&] {
    return IsOrphan(file.number, [](const std::string& map) { return MapFilePresent(map); });
  });
  console.ReportAct(DeletionLine(file.number, result == platform::kOk));
  // Beside the dialogue's own line, the system's reason on standard error.
  if (const std::optional<std::string> reason = platform::FailureReason();
      result != platform::kOk && reason) {
    platform::WriteToStandardError("sweeper: cannot delete " + file.disk_name + ": " + *reason + "\n");
  }
}

}  // namespace

// A valid number part is the value in decimal, so the map's name can be rebuilt from the value.
bool IsOrphan(uint32_t number, const std::function<bool(const std::string&)>& map_present) {
  return !map_present(mapfile::MapFileName(number));
}

std::string DeletionLine(uint32_t number, bool deleted) {
  return mapfile::DataFileName(number) + (deleted ? " deleted" : " NOT deleted - file error");
}

bool IsListedOrphan(uint32_t number, platform::Directory& directory) {
  return IsOrphan(number, [&](const std::string& map) { return directory.ListedRegularFile(map); });
}

platform::DosError ScanDataFiles(platform::Directory& directory,
                                 const std::function<void(const platform::FoundFile& found,
                                                          std::optional<uint32_t> number, bool orphan)>& f) {
  return platform::ForEachFound(directory, mapfile::kDataFilePattern, platform::kAttrAll,
                                [&](const platform::FoundFile& found) {
                                  const std::optional<uint32_t> number = DataFileNumber(found.name);
                                  f(found, number, number && IsListedOrphan(*number, directory));
                                });
}

bool MapFilePresent(const std::string& map_name, platform::Directory& directory) {
  platform::DosError closed = platform::kOk;
  if (!directory.IsPresent(map_name, &closed)) return directory.IsRegularFile(map_name);
  platform::Check(closed, "closing " + map_name);
  return true;
}

std::optional<uint32_t> DataFileNumber(std::string_view name) {
  const std::optional<mapfile::FileName> parsed = mapfile::ParseFileName(name);
  if (!parsed || parsed->kind != mapfile::FileKind::kDataFile) return std::nullopt;
  const std::string_view digits = parsed->number_text;
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > kMaxDataFileNumber) return std::nullopt;  // before it can grow further
  }
  return value;
}

int RunSweeper(const std::vector<std::string>& args, platform::Console& console) {
  Sweep sweep;
  sweep.auto_mode = platform::IsGoArgument(args);
  console.WriteLine("SWEEPER.EXE    1.2    94/07/09   Solmark");
  console.WriteLine("  This program will scan the current directory");
  console.WriteLine("  and delete all SOLn.DAT files which do not");
  console.WriteLine("  have a corresponding MAPn.EGA file.");

  // Only "no more files" ends the search; anything else means the directory could not be read, and a
  // partial scan must not pass for a complete one.
  const platform::DosError result =
      ScanDataFiles(platform::CurrentDirectory(),
                    [&](const platform::FoundFile& found, std::optional<uint32_t> number, bool orphan) {
                      ConsiderDataFile(found, number, orphan, &sweep, console);
                    });
  if (result != platform::kOk) platform::Stop(result, "searching the directory for SOL*.DAT");

  console.WriteLine(std::to_string(sweep.found_count) + " SOLn.DAT file found, " +
                    std::to_string(sweep.no_map_count) + " had no matching MAPn.EGA");
  console.WriteLine(std::to_string(sweep.marked.size()) + " marked for deletion.");

  const bool delete_marked = !sweep.marked.empty() && (sweep.auto_mode || ConfirmDeletion(console));
  if (delete_marked) {
    // Output is buffered: nothing is deleted before the summary has reached the output, and each
    // deletion is reported before the next one is made (DeleteMarkedFile). Our other programs stay
    // out of the directory meanwhile: a map made then is never caught halfway, its data file named
    // and the map not yet. The deletions alone hold the lock, not the questions.
    console.Flush();
    const platform::DirectoryLock lock(".");
    for (const MarkedFile& file : sweep.marked) DeleteMarkedFile(file, console);
  }
  // Standard output stays as it always was; the names passed over are told beside it.
  console.Flush();
  if (sweep.left_out_count > 0) {
    platform::WriteToStandardError(
        "sweeper: " + std::to_string(sweep.left_out_count) +
        (sweep.left_out_count == 1 ? " file" : " files") +
        " SOL*.DAT left out and kept: no map number from 1 to 65535 in the name\n");
  }
  return 0;
}

}  // namespace sweeper
