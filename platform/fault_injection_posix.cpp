// The fault plan, the call counters and the trace file; see fault_injection.h. The plan is read from
// the environment during static initialisation, before main() runs; until then every point is inert.
// Without the test seams only the names of the points are left.
#include "platform/fault_injection.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/standard_descriptors.h"
#include "platform/write_all.h"

namespace platform {
namespace {

// Lets a chosen call of a named service report an error, and turns the text of a plan into the
// rules that decide it. A service's call goes through InjectedFault to Next, which counts it, may
// hold it at the pause, looks for a rule and writes the trace line. The parsers fill the one
// FaultState that Next reads, and the armed flag must be recomputed whenever that state changes.
// The counters have no lock, so calls must come from one thread. This table is indexed by
// FaultPoint, so its order must be the enum's.
constexpr std::array<std::string_view, kFaultPointCount> kPointNames = {
    "findfirst", "findnext", "open",     "read",    "size",      "seek",   "gettime",
    "close",     "textopen", "textread", "texteof", "textclose", "rename", "noreplace",
    "unlinkold", "watch",    "lock",     "delete",  "exec",      "output", "input",
};

}  // namespace

std::string_view FaultPointName(FaultPoint point) { return kPointNames[static_cast<size_t>(point)]; }

// The index of the match is the enum value. Names match exactly, case included, and an unknown one
// gives nullopt.
std::optional<FaultPoint> FaultPointFromName(std::string_view name) {
  for (size_t i = 0; i < kPointNames.size(); ++i) {
    if (kPointNames[i] == name) return static_cast<FaultPoint>(i);
  }
  return std::nullopt;
}

#if SOLMARK_TEST_SEAMS_ENABLED

namespace fault_internal {
bool armed = false;  // constant-initialised, so set before LoadFromEnvironment runs
}  // namespace fault_internal

namespace {

struct FaultRule {
  FaultPoint point;
  uint64_t call;   // from 1
  bool and_later;  // "n+": this call and every later one
  DosError code;
};

struct FaultPause {
  FaultPoint point;
  uint64_t call;  // from 1
  std::string path;
};

struct FaultState {
  std::vector<FaultRule> rules;
  std::optional<FaultPause> pause;
  std::array<uint64_t, kFaultPointCount> calls{};
  int trace_fd = -1;
};

// A static inside the function is built at first use, so it is ready when LoadFromEnvironment asks
// for it during static initialisation.
FaultState& State() {
  static FaultState state;
  return state;
}

// Accepts digits only: a sign, a space or an empty text is refused. With the limit 65535, "65536"
// fails at its last digit. On failure *value is left as it was.
bool ParseUnsigned(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
    if (result > limit) return false;
  }
  *value = result;
  return true;
}

// Splits at the first two colons: "read:3+:31" gives the point read, call 3 with and_later set,
// and code 31. On failure *rule may be partly filled, so the caller must drop it.
bool ParseRule(std::string_view text, FaultRule* rule, std::string* error) {
  const size_t first = text.find(':');
  const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) {
    *error = "a rule is point:n:code, not \"" + std::string(text) + "\"";
    return false;
  }
  const std::optional<FaultPoint> point = FaultPointFromName(text.substr(0, first));
  if (!point) {
    *error = "unknown point \"" + std::string(text.substr(0, first)) + "\"";
    return false;
  }
  std::string_view call = text.substr(first + 1, second - first - 1);
  rule->and_later = !call.empty() && call.back() == '+';
  if (rule->and_later) call.remove_suffix(1);
  uint64_t code = 0;
  // Next counts before it compares, so the first call is number 1 and 0 names no call.
  if (!ParseUnsigned(call, UINT64_MAX / 10, &rule->call) || rule->call == 0) {
    *error = "the call number in \"" + std::string(text) + "\" must be 1 or more";
    return false;
  }
  // Code 0 is kOk, and a rule carrying it would inject a success. A third colon lands in this part
  // and is refused as a non-digit.
  if (!ParseUnsigned(text.substr(second + 1), 65535, &code) || code == 0) {
    *error = "the error number in \"" + std::string(text) + "\" must be 1 to 65535";
    return false;
  }
  rule->point = *point;
  rule->code = static_cast<DosError>(code);
  return true;
}

bool ParsePlan(std::string_view plan_text, std::vector<FaultRule>* rules, std::string* error) {
  rules->clear();
  if (plan_text.empty()) return true;
  // For the last rule comma is npos and substr takes all the rest. A trailing comma leaves an
  // empty text for one more round, which ParseRule refuses.
  for (;;) {
    const size_t comma = plan_text.find(',');
    FaultRule rule{};
    if (!ParseRule(plan_text.substr(0, comma), &rule, error)) return false;
    rules->push_back(rule);
    if (comma == std::string_view::npos) return true;
    plan_text.remove_prefix(comma + 1);
  }
}

// "point:n:PATH".
bool ParsePause(std::string_view text, FaultPause* pause, std::string* error) {
  const size_t first = text.find(':');
  const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  const std::optional<FaultPoint> point =
      first == std::string_view::npos ? std::nullopt : FaultPointFromName(text.substr(0, first));
  // Only the first two colons divide the text, so the path may hold colons itself. An empty path
  // is refused, and so is "n+", since ParseUnsigned takes no plus sign.
  if (second == std::string_view::npos || !point || second + 1 == text.size() ||
      !ParseUnsigned(text.substr(first + 1, second - first - 1), UINT64_MAX / 10, &pause->call) ||
      pause->call == 0) {
    *error = "a pause is point:n:path, not \"" + std::string(text) + "\"";
    return false;
  }
  pause->point = *point;
  pause->path = std::string(text.substr(second + 1));
  return true;
}

// Waits at the pause: opening a FIFO for reading waits for its writer, the read for its closing.
bool Pause(const std::string& path) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // What is read is thrown away; only the end of the file matters. A signal does not end the
    // wait, while any other read error does and still counts as a finished pause.
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  close(fd);
  return true;
}

void WriteTrace(int fd, const std::string& line) { WriteAllNoFail(fd, line); }

// Reads SOLMARK_FAULT and SOLMARK_FAULT_TRACE. A bad plan must not let a test pass unnoticed with no
// fault injected, so it ends the program.
bool LoadFromEnvironment() {
  FaultState& state = State();
  const char* plan_text = std::getenv("SOLMARK_FAULT");
  if (plan_text != nullptr && *plan_text != '\0') {
    std::string error;
    if (!ParsePlan(plan_text, &state.rules, &error)) {
      WriteTrace(STDERR_FILENO, "SOLMARK_FAULT: " + error + "\n");
      // _Exit runs no static destructors or atexit handlers, which suits an end in the middle of
      // static initialisation.
      std::_Exit(kInvalidEnvironment);
    }
  }
  const char* trace = std::getenv("SOLMARK_FAULT_TRACE");
  if (trace != nullptr && *trace != '\0') {
    EnsureStandardDescriptors();  // before main(): the trace file must not become console input
    // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
    // from a program started by exec.
    state.trace_fd = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (state.trace_fd < 0) {
      WriteTrace(STDERR_FILENO, std::string("SOLMARK_FAULT_TRACE: cannot open ") + trace + "\n");
      std::_Exit(kInvalidEnvironment);
    }
  }
  const char* pause = std::getenv("SOLMARK_FAULT_PAUSE");
  if (pause != nullptr && *pause != '\0') {
    std::string error;
    FaultPause parsed{};
    if (!ParsePause(pause, &parsed, &error)) {
      WriteTrace(STDERR_FILENO, "SOLMARK_FAULT_PAUSE: " + error + "\n");
      std::_Exit(kInvalidEnvironment);
    }
    state.pause = std::move(parsed);
  }
  // A trace or a pause alone must arm too: unarmed, InjectedFault never reaches Next, and nothing
  // would be counted, written or held.
  fault_internal::armed = !state.rules.empty() || state.trace_fd >= 0 || state.pause.has_value();
  return true;
}

// The variable exists for its initialiser, which runs the load.
[[maybe_unused]] const bool kLoaded = LoadFromEnvironment();

}  // namespace

namespace fault_internal {

DosError Next(FaultPoint point) {
  FaultState& state = State();
  // Counted whether or not a rule matches, so call numbers are those of all calls of this point
  // since the last reset.
  const uint64_t call = ++state.calls[static_cast<size_t>(point)];
  if (state.pause && state.pause->point == point && state.pause->call == call && !Pause(state.pause->path)) {
    WriteTrace(STDERR_FILENO, "SOLMARK_FAULT_PAUSE: cannot open " + state.pause->path + "\n");
    std::_Exit(kInvalidEnvironment);
  }
  DosError code = kOk;
  // The first matching rule in plan order wins. With "open:2:5,open:1+:2" call 1 fails with 2,
  // call 2 with 5 and call 3 with 2 again; in the reverse order the rule for call 2 would never be
  // reached.
  for (const FaultRule& rule : state.rules) {
    if (rule.point == point && (call == rule.call || (rule.and_later && call > rule.call))) {
      code = rule.code;
      break;
    }
  }
  if (state.trace_fd >= 0) {
    std::string line = std::string(FaultPointName(point)) + " " + std::to_string(call);
    if (code != kOk) line += " fails " + std::to_string(code);
    WriteTrace(state.trace_fd, line + "\n");
  }
  return code;
}

}  // namespace fault_internal

std::optional<uint64_t> TestLargestFreeBlock() {
  const char* text = std::getenv("SOLMARK_LARGEST_FREE_BLOCK");
  if (text == nullptr || *text == '\0') return std::nullopt;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    // Tests before multiplying, so value never wraps: 18446744073709551615 is still taken exactly,
    // one more gives UINT64_MAX by this return.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

bool SetFaultPlan(std::string_view plan_text, std::string* error) {
  // Parsed into a local vector, so a syntax error leaves the rules, the counters and the armed
  // flag untouched.
  std::vector<FaultRule> rules;
  if (!ParsePlan(plan_text, &rules, error)) return false;
  FaultState& state = State();
  state.rules = std::move(rules);
  state.calls.fill(0);
  // The trace and the pause outlive a change of plan, so either keeps the points armed even under
  // an empty one. As the counters restart, the pause can hold its call again.
  fault_internal::armed = !state.rules.empty() || state.trace_fd >= 0 || state.pause.has_value();
  return true;
}

#else  // no test seams

// The plan text is not looked at: even the empty plan is refused here.
bool SetFaultPlan(std::string_view, std::string* error) {
  *error = "this build has no fault injection (configure with -DSOLMARK_TEST_SEAMS=ON)";
  return false;
}

#endif

}  // namespace platform
