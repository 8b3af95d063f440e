// What a power cut can leave: a run of maptool make and a retirement by the review are recorded
// (strace: every file and descriptor call), and every state the disk may hold after a cut at any
// point of the run is replayed into a copy of the directory and checked. A state is the directory
// after a prefix of the run's changes, or after only the changes made before its last flush of the
// directory; in each, a file holds the bytes written to it, or only those flushed. Each state must
// hold every file of the directory before the run, whole, under its name or a retirement name;
// every map and data file whole; every map with its data file; nothing else but hidden temporaries
// (which the next run of a creating program removes). The run's last state must also be flushed:
// what it made or retired outlasts the cut; and mapdupe go flushes the directory after its
// deletions. Skipped with one line where strace is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_files.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

// One call of the recording: its name, its arguments as written, and its result (the number).
struct Call {
  std::string name;
  std::vector<std::string> args;
  long result = -1;
};

// Splits strace's argument text at the commas outside quotes and brackets.
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
    if (c == ',' && depth == 0) {
      args.push_back(current);
      current.clear();
      continue;
    }
    if (!(c == ' ' && current.empty())) current += c;
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

// The calls of a recording made with -f -qq -y, in the order they ended; a call split by another
// thread's ("<unfinished ...>", "<... NAME resumed>") is joined.
std::vector<Call> ReadRecording(const fs::path& file) {
  std::vector<Call> calls;
  std::map<std::string, std::string> unfinished;  // by process id
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string pid = line.substr(0, space);
    std::string rest = line.substr(line.find_first_not_of(' ', space));
    if (const size_t at = rest.rfind(" <unfinished ...>"); at != std::string::npos) {
      unfinished[pid] = rest.substr(0, at);
      continue;
    }
    if (rest.starts_with("<... ")) {
      const size_t end = rest.find(" resumed>");
      if (end == std::string::npos || !unfinished.contains(pid)) continue;
      rest = unfinished[pid] + rest.substr(end + 9);
      unfinished.erase(pid);
    }
    // strace pads a short call with blanks before its result: "unlink("MAP9.EGA")      = 0".
    const size_t open = rest.find('(');
    const size_t equals = rest.rfind(" = ");
    const size_t close = equals == std::string::npos ? std::string::npos : rest.find_last_not_of(' ', equals);
    if (open == std::string::npos || close == std::string::npos || close < open || rest[close] != ')')
      continue;
    Call call;
    call.name = rest.substr(0, open);
    call.args = SplitArguments(std::string_view(rest).substr(open + 1, close - open - 1));
    call.result = std::strtol(rest.c_str() + equals + 3, nullptr, 10);
    calls.push_back(std::move(call));
  }
  return calls;
}

// The path in a descriptor argument as -y writes it ("4</dir/name>", "AT_FDCWD</dir>"), or "".
std::string DescriptorPath(const std::string& arg) {
  const size_t open = arg.find('<');
  if (open == std::string::npos || arg.back() != '>') return "";
  return arg.substr(open + 1, arg.size() - open - 2);
}

long DescriptorNumber(const std::string& arg) { return std::strtol(arg.c_str(), nullptr, 10); }

std::string Unquote(const std::string& arg) {
  std::string text;
  for (size_t i = 1; i + 1 < arg.size(); ++i)
    text += arg[i] == '\\' && i + 2 < arg.size() ? arg[++i] : arg[i];
  return text;
}

// A file as the replay knows it: where its full bytes are, how many were written and flushed.
struct Inode {
  std::string full;  // the whole file: as it was before the run, or as the run left it (final only)
  size_t written = 0;
  size_t flushed = 0;
};

// The replay of one recording over the directory dir.
class Replay {
 public:
  Replay(fs::path dir, const std::map<std::string, std::string>& before) : dir_(std::move(dir)) {
    for (const auto& [name, bytes] : before) {
      names_[name] = NewInode(bytes, bytes.size());
      originals_.push_back(names_[name]);
    }
    flushed_names_ = names_;
  }

  // The entry of dir that a (directory descriptor, path) pair names, or nullopt for another place.
  std::optional<std::string> Entry(const std::string& dir_arg, const std::string& path_arg) const {
    fs::path path = Unquote(path_arg);
    if (path.is_relative()) path = fs::path(DescriptorPath(dir_arg)) / path;
    path = path.lexically_normal();
    if (path.parent_path() != dir_) return std::nullopt;
    return path.filename().string();
  }

  // Applies one call and notes the state it leaves.
  void Apply(const Call& call) {
    const auto& a = call.args;
    if (call.result < 0) return;
    const std::string at_cwd = "AT_FDCWD<" + dir_.string() + ">";
    if ((call.name == "openat" && a.size() >= 3) || (call.name == "open" && a.size() >= 2)) {
      const bool at = call.name == "openat";
      const std::optional<std::string> entry = Entry(at ? a[0] : at_cwd, a[at ? 1 : 0]);
      if (!entry) return;
      const bool created = a[at ? 2 : 1].find("O_CREAT") != std::string::npos && !names_.contains(*entry);
      if (created) names_[*entry] = NewInode("", 0);
      if (names_.contains(*entry)) descriptors_[call.result] = names_[*entry];
      if (!created) return;
    } else if ((call.name == "write" || call.name == "pwrite64") && !a.empty()) {
      if (const auto fd = descriptors_.find(DescriptorNumber(a[0])); fd != descriptors_.end()) {
        inodes_[fd->second].written += static_cast<size_t>(call.result);
      }
    } else if ((call.name == "fsync" || call.name == "fdatasync") && !a.empty()) {
      if (DescriptorPath(a[0]) == dir_.string()) {
        flushed_names_ = names_;
      } else if (const auto fd = descriptors_.find(DescriptorNumber(a[0])); fd != descriptors_.end()) {
        inodes_[fd->second].flushed = inodes_[fd->second].written;
      }
    } else if (call.name == "close" && !a.empty()) {
      descriptors_.erase(DescriptorNumber(a[0]));
      return;
    } else if (call.name == "rename" || call.name == "renameat" || call.name == "renameat2" ||
               call.name == "link" || call.name == "linkat") {
      const bool at = call.name != "rename" && call.name != "link";
      if (a.size() < (at ? 4u : 2u)) return;
      const std::optional<std::string> from = Entry(at ? a[0] : at_cwd, a[at ? 1 : 0]);
      const std::optional<std::string> to = Entry(at ? a[2] : at_cwd, a[at ? 3 : 1]);
      if (!from || !to || !names_.contains(*from)) return;
      names_[*to] = names_[*from];
      if (!call.name.starts_with("link")) names_.erase(*from);
    } else if ((call.name == "unlink" && !a.empty()) || (call.name == "unlinkat" && a.size() >= 3)) {
      const bool at = call.name == "unlinkat";
      if (at && a[2].find("AT_REMOVEDIR") != std::string::npos) return;
      if (const std::optional<std::string> entry = Entry(at ? a[0] : at_cwd, a[at ? 1 : 0]))
        names_.erase(*entry);
    } else {
      return;
    }
    states_.push_back({names_, flushed_names_, inodes_});
  }

  // Gives the files the run made their full bytes, from the directory it left.
  void TakeFinalBytes() {
    for (const auto& [name, inode] : names_) {
      if (inodes_[inode].full.empty())
        inodes_[inode].full = test_support::ReadWholeFile((dir_ / name).string());
    }
  }

  // Every state a cut may leave, replayed into copy and checked; failures name the state.
  void CheckEveryState(const fs::path& copy) const {
    ASSERT_FALSE(states_.empty());
    for (size_t k = 0; k < states_.size(); ++k) {
      for (const bool names_flushed_only : {false, true}) {
        for (const bool data_flushed_only : {false, true}) {
          SCOPED_TRACE("cut after change " + std::to_string(k + 1) + " of " + std::to_string(states_.size()) +
                       (names_flushed_only ? ", names as last flushed" : ", every name") +
                       (data_flushed_only ? ", bytes as flushed" : ", every byte written"));
          const State& state = states_[k];
          const auto& names = names_flushed_only ? state.flushed_names : state.names;
          fs::remove_all(copy);
          fs::create_directory(copy);
          for (const auto& [name, inode] : names) {
            const Inode& file = state.inodes[inode];
            std::ofstream(copy / name, std::ios::binary)
                << inodes_[inode].full.substr(0, data_flushed_only ? file.flushed : file.written);
          }
          CheckCopy(copy, names);
        }
      }
    }
    const State& last = states_.back();
    EXPECT_EQ(last.flushed_names, last.names) << "the run's last changes are not flushed to the disk";
  }

 private:
  struct State {
    std::map<std::string, size_t> names;  // entry -> inode
    std::map<std::string, size_t> flushed_names;
    std::vector<Inode> inodes;
  };

  size_t NewInode(std::string full, size_t length) {
    inodes_.push_back({std::move(full), length, length});
    return inodes_.size() - 1;
  }

  // The checks of one state, on the copy it was replayed into (names: what each entry stands for).
  void CheckCopy(const fs::path& copy, const std::map<std::string, size_t>& names) const {
    std::map<std::string, std::string> upper;  // capitalised name -> entry
    for (const auto& item : fs::directory_iterator(copy)) {
      const std::string name = item.path().filename().string();
      upper[platform::ToUpperAscii(name)] = name;
      if (name.starts_with(".") && name.find(".partial-") != std::string::npos) continue;
      const std::string& full = inodes_[names.at(name)].full;
      EXPECT_EQ(test_support::ReadWholeFile(item.path().string()), full) << name << " is not whole";
    }
    for (const size_t original : originals_) {
      bool kept = false;
      for (const auto& [name, inode] : names) kept = kept || inode == original;
      EXPECT_TRUE(kept) << "a file of the directory before the run is lost: "
                        << inodes_[original].full.substr(0, 16);
    }
    for (const auto& [name, entry] : upper) {
      if (name.starts_with("MAP") && name.ends_with(".EGA")) {
        EXPECT_TRUE(upper.contains("SOL" + name.substr(3, name.size() - 7) + ".DAT"))
            << entry << " has no data file";
      } else if (!name.starts_with(".")) {
        EXPECT_TRUE(name.starts_with("SOL") || name.ends_with(".OLD") || name == "SMCONFIG.DAT") << entry;
      }
    }
  }

  fs::path dir_;
  std::map<std::string, size_t> names_;  // entry -> inode, now
  std::map<std::string, size_t> flushed_names_;
  std::map<long, size_t> descriptors_;
  std::vector<Inode> inodes_;
  std::vector<size_t> originals_;
  std::vector<State> states_;
};

constexpr char kStrace[] = "/usr/bin/strace";

// Runs program with args and input in dir under strace; the recording goes to recording.
void Record(e2e::TempDir& dir, const std::string& program, const std::vector<std::string>& args,
            const std::string& input, const fs::path& recording) {
  const std::string strace = kStrace;
  e2e::RunOptions options = BaseOptions(
      {"-f", "-qq", "-y", "-e", "trace=file,desc", "-o", recording.string(), e2e::StagedProgram(program)},
      input);
  options.args.insert(options.args.end(), args.begin(), args.end());
  // The leak checker of a sanitizer build cannot work under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env.push_back({"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"});
  const e2e::RunResult result = e2e::RunIn(dir, strace, options);
  ASSERT_TRUE(result.exited && result.exit_code == 0) << result;
}

// Runs program with args and input in dir under strace, replays the recording and checks each state.
void CheckCrashStates(e2e::TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                      const std::string& input) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  std::map<std::string, std::string> before;
  for (const e2e::FileEntry& entry : dir.Entries()) before[entry.name] = entry.contents;
  const fs::path recording = dir.root() / "recording.txt";
  Record(dir, program, args, input, recording);
  if (::testing::Test::HasFatalFailure()) return;
  Replay replay(fs::canonical(dir.path()), before);
  for (const Call& call : ReadRecording(recording)) replay.Apply(call);
  replay.TakeFinalBytes();
  replay.CheckEveryState(dir.root() / "replayed");
}

TEST(CrashStateTest, MakeLeavesWholePairsAtAnyCut) {
  e2e::TempDir dir;
  ASSERT_TRUE(dir.WriteMap("MAP1.EGA"));
  ASSERT_TRUE(dir.WriteFile("SOL1.DAT", "data 1"));
  CheckCrashStates(dir, "maptool", {"make", "-r", "ega", "2"}, "");
  EXPECT_TRUE(dir.Exists("MAP2.EGA") && dir.Exists("SOL2.DAT"));
}

TEST(CrashStateTest, RetirementLeavesWholePairsAtAnyCut) {
  e2e::TempDir dir;
  WriteEuropeGroup(dir);
  CheckCrashStates(dir, "mapdupe", {}, "\n8\ny\n");
  EXPECT_TRUE(dir.Exists("map8.old") && dir.Exists("sol8.old")) << ::testing::PrintToString(dir.Names());
}

// mapdupe go's deletions outlast a cut too: the directory is flushed after the last of them (a run
// that deletes nothing has nothing to flush).
TEST(CrashStateTest, GoFlushesTheDirectoryAfterItsDeletions) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  e2e::TempDir dir;
  WriteEuropeGroup(dir);
  ASSERT_TRUE(dir.WriteMap("MAP9.EGA", mapfile::Resolution::kEga, Polar("Europe")));
  const fs::path recording = dir.root() / "recording.txt";
  ASSERT_NO_FATAL_FAILURE(Record(dir, "mapdupe", {"go"}, "", recording));
  const std::string directory = fs::canonical(dir.path()).string();
  std::optional<size_t> last_deletion;
  std::optional<size_t> last_flush;
  const std::vector<Call> calls = ReadRecording(recording);
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if ((call.name == "unlink" || call.name == "unlinkat") && call.result == 0) last_deletion = i;
    if (call.name == "fsync" && !call.args.empty() && call.args[0].ends_with("<" + directory + ">"))
      last_flush = i;
  }
  ASSERT_TRUE(last_deletion.has_value()) << "go deleted nothing:\n"
                                         << test_support::ReadWholeFile(recording.string());
  EXPECT_TRUE(last_flush.has_value() && *last_flush > *last_deletion) << "the deletions are not flushed";
}

}  // namespace
}  // namespace reliability
