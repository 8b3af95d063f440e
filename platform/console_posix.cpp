// The console over POSIX file descriptors: CP437 output encoding, the tracked cursor, the row
// buffer of a non-terminal output, raw and cooked terminal input (termios) and the line rules of a
// non-terminal input. Relies on key_decoder.h for terminal keys and terminal_restore.h for the
// saved terminal settings.
#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "platform/key_decoder.h"
#include "platform/runtime_stop.h"
#include "platform/terminal_restore.h"
#include "platform/terminal_screen.h"

namespace platform {
namespace {

constexpr size_t kOutputBufferLimit = 16384;  // flushed when more than this is buffered
constexpr size_t kInputChunk = 4096;
constexpr int kEscapeWaitMs = 30;  // bytes of one escape sequence arrive within this
constexpr int kIdlePollMs = 10;    // a key test that found nothing waits this long the next time

constexpr char kPlaceOutput[] = "console output";
constexpr char kPlaceInput[] = "console input";

bool IsPipe(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

int ClampInt(int value, int low, int high) { return std::min(std::max(value, low), high); }

std::string Csi(int count, char final_byte) { return "\x1b[" + std::to_string(count) + final_byte; }

// Bytes of a terminal line (UTF-8) as CP437, cut to capacity.
std::string TerminalLineToCp437(std::string_view bytes, size_t capacity) {
  std::string line;
  while (!bytes.empty() && line.size() < capacity) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) {
      line.push_back(bytes[0]);
      bytes.remove_prefix(1);
      continue;
    }
    const DecodedKey key = DecodeKey(bytes, false);
    line.push_back(static_cast<char>(key.codes[0]));
    bytes.remove_prefix(key.consumed);
  }
  return line;
}

}  // namespace

struct TerminalSettings {
  termios settings;
};

Console::Console(int in_fd, int out_fd)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      in_tty_(isatty(in_fd) == 1),
      out_tty_(isatty(out_fd) == 1),
      out_pipe_(IsPipe(out_fd)) {
  signal(SIGPIPE, SIG_IGN);
  if (in_tty_ || out_tty_) InstallTerminalRestore();
}

// ---- Output ----------------------------------------------------------------------------------

void Console::Write(std::string_view text) {
  if (out_tty_) {
    AppendCp437Text(text, &out_buffer_);
  } else {
    PutRow(text);
  }
  const size_t room = static_cast<size_t>(kMaxColumn - column_);
  column_ += static_cast<int>(std::min(text.size(), room));
  if (out_buffer_.size() > kOutputBufferLimit) FlushBuffer();
}

void Console::PutRow(std::string_view text) {
  // Index in row_ of the cursor column; columns before emitted_columns_ are already written out.
  long index = static_cast<long>(column_) - 1 - emitted_columns_;
  if (index < 0) {
    const size_t lost = std::min(text.size(), static_cast<size_t>(-index));
    text.remove_prefix(lost);
    index = 0;
  }
  // The text covers what the row held there; a gap before it is blanks.
  const auto at = static_cast<size_t>(index);
  if (row_.size() < at + text.size()) row_.resize(at + text.size(), ' ');
  text.copy(row_.data() + at, text.size());
}

void Console::SettleRow() {
  if (out_tty_ || row_.empty()) return;
  AppendCp437Text(row_, &out_buffer_);
  emitted_columns_ = static_cast<int>(std::min<size_t>(emitted_columns_ + row_.size(), kMaxColumn));
  row_.clear();
}

void Console::EndLine() {
  if (out_tty_) {
    out_buffer_ += "\r\n";
  } else {
    AppendCp437Text(row_, &out_buffer_);
    out_buffer_ += '\n';
    row_.clear();
    emitted_columns_ = 0;
  }
  column_ = 1;
  row_number_ = std::min(row_number_ + 1, kMaxRow);
  if (out_buffer_.size() > kOutputBufferLimit) FlushBuffer();
}

void Console::GetCursor(int* column, int* row) {
  *column = column_;
  *row = row_number_;
}

void Console::MoveCursor(int column, int row) {
  column = ClampInt(column, 1, kMaxColumn);
  row = ClampInt(row, 1, kMaxRow);
  if (out_tty_) {
    if (row < row_number_) out_buffer_ += Csi(row_number_ - row, 'A');
    if (row > row_number_) out_buffer_ += Csi(row - row_number_, 'B');
    out_buffer_ += '\r';
    if (column > 1) out_buffer_ += Csi(column - 1, 'C');
    row_number_ = row;
  }
  column_ = column;
}

void Console::ClearScreen() {
  if (!out_tty_) return;
  out_buffer_ += "\x1b[2J\x1b[H";
  column_ = 1;
  row_number_ = 1;
}

bool Console::WriteOut() noexcept {
  if (out_buffer_.empty()) return true;
  if (InjectedFault(FaultPoint::kConsoleOutput) != kOk) {
    out_buffer_.clear();  // as after a real write failure: what was buffered is lost
    return false;
  }
  const bool ok = WriteAll(out_fd_, out_buffer_) == kOk;  // on a failure the rest is lost
  out_buffer_.clear();
  return ok;
}

void Console::FlushBuffer() {
  if (!WriteOut()) Stop(kDiskWriteError, kPlaceOutput);
}

void Console::Flush() {
  SettleRow();
  FlushBuffer();
}

bool Console::TryFlush() noexcept {
  try {
    SettleRow();
  } catch (...) {  // out of memory while encoding: write what there is
  }
  return WriteOut();
}

void Console::AwaitPipeRead() {
  // A pipe tells what it holds but not when it is emptied: short waits, doubled up to 10 ms, each
  // cut short when the reader goes (POLLERR). A reader that keeps up costs a wait or two.
  long wait_ns = 10'000;
  for (;;) {
    int unread = 0;
    if (ioctl(out_fd_, FIONREAD, &unread) != 0 || unread <= 0) return;
    pollfd p{out_fd_, 0, 0};
    const timespec wait{0, wait_ns};
    if (ppoll(&p, 1, &wait, nullptr) > 0) return;
    wait_ns = std::min(wait_ns * 2, 10'000'000L);
  }
}

void Console::BeginAct() {
  Flush();
  if (out_pipe_) AwaitPipeRead();
  pollfd p{out_fd_, 0, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    Stop(kDiskWriteError, kPlaceOutput);
  }
}

void Console::ReportAct(std::string_view line) {
  WriteLine(line);
  if (TryFlush()) return;
  std::string shown;
  AppendCp437Text(line, &shown);
  RuntimeStop stop{kDiskWriteError, std::string(kPlaceOutput) + " of \"" + shown + "\"", true};
  RestoreTerminal();
  WriteToStandardError(RuntimeErrorText(stop) + "\n");
  throw stop;
}

void Console::PrepareForChild() {
  Flush();
  RestoreOriginalSettings();
  // Input read ahead belongs to the next reader; a file can take it back, a pipe cannot.
  const size_t unread = in_buffer_.size() - in_pos_;
  if (!in_tty_ && unread > 0 && lseek(in_fd_, -static_cast<off_t>(unread), SEEK_CUR) >= 0) {
    in_buffer_.clear();
    in_pos_ = 0;
  }
}

// ---- Terminal modes --------------------------------------------------------------------------

// Both modes are built from the settings the terminal had when the console first used it. The
// program-wide restore (terminal_restore.h) is told about the terminal as well.
void Console::SetRawMode() {
  if (!in_tty_ || mode_ == TerminalMode::kRaw || !SaveOriginalSettings()) return;
  termios settings = original_->settings;
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(in_fd_, TCSANOW, &settings) == 0) mode_ = TerminalMode::kRaw;
}

void Console::SetCookedMode() {
  if (!in_tty_ || mode_ == TerminalMode::kCooked || !SaveOriginalSettings()) return;
  termios settings = original_->settings;
  settings.c_lflag |= ICANON | ECHO;
  settings.c_iflag |= ICRNL;
  if (tcsetattr(in_fd_, TCSANOW, &settings) == 0) mode_ = TerminalMode::kCooked;
}

bool Console::SaveOriginalSettings() {
  if (original_) return true;
  auto saved = std::make_unique<TerminalSettings>();
  if (tcgetattr(in_fd_, &saved->settings) != 0) return false;
  RememberTerminal(in_fd_);
  original_ = std::move(saved);
  return true;
}

void Console::RestoreOriginalSettings() {
  if (original_ && mode_ != TerminalMode::kUnknown) tcsetattr(in_fd_, TCSANOW, &original_->settings);
  mode_ = TerminalMode::kUnknown;
}

Console::~Console() {
  TryFlush();
  RestoreOriginalSettings();
  if (original_) ForgetTerminal(in_fd_);
}

// ---- Input that is not a terminal ------------------------------------------------------------

bool Console::FillInput() {
  if (in_eof_) return false;
  if (const DosError fault = InjectedFault(FaultPoint::kConsoleInput)) Stop(fault, kPlaceInput);
  char chunk[kInputChunk];
  for (;;) {
    const ssize_t n = read(in_fd_, chunk, sizeof chunk);
    if (n > 0) {
      in_buffer_.erase(0, in_pos_);
      in_pos_ = 0;
      in_buffer_.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n == 0) {
      in_eof_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{in_fd_, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    Stop(DosErrorFromErrno(errno), kPlaceInput);
  }
}

bool Console::ReadInputLine(size_t capacity, std::string* line) {
  line->clear();
  size_t length = 0;  // bytes of the line before "\n", kept or not
  char last = 0;
  bool any = false;
  for (;;) {
    if (in_pos_ == in_buffer_.size() && !FillInput()) break;
    any = true;
    const size_t newline = in_buffer_.find('\n', in_pos_);
    const size_t end = newline == std::string::npos ? in_buffer_.size() : newline;
    const size_t n = end - in_pos_;
    if (line->size() < capacity) line->append(in_buffer_, in_pos_, std::min(n, capacity - line->size()));
    if (n > 0) last = in_buffer_[end - 1];
    length += n;
    in_pos_ = end;
    if (newline != std::string::npos) {
      ++in_pos_;
      break;
    }
  }
  // A trailing "\r" belongs to the line end; it is in *line only when nothing was cut.
  if (length > 0 && length <= capacity && last == '\r') line->pop_back();
  return any;
}

void Console::QueueKeyLine() {
  std::string line;
  if (!ReadInputLine(kMaxKeyLine, &line)) {
    keys_.push_back(kKeyEscape);
  } else if (line.empty()) {
    keys_.push_back(kKeyEnter);
  } else {
    keys_.insert(keys_.end(), line.begin(), line.end());
  }
}

// ---- Terminal input --------------------------------------------------------------------------

size_t Console::ReadTerminalBytes(int timeout_ms) {
  if (in_eof_) return 0;
  pollfd p{in_fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return 0;
  if (const DosError fault = InjectedFault(FaultPoint::kConsoleInput)) Stop(fault, kPlaceInput);
  char chunk[256];
  for (;;) {
    const ssize_t n = read(in_fd_, chunk, sizeof chunk);
    if (n > 0) {
      in_buffer_.append(chunk, static_cast<size_t>(n));
      return static_cast<size_t>(n);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n == 0 || errno == EIO) {  // readable but nothing there: the terminal is gone
      in_eof_ = true;
      return 0;
    }
    Stop(DosErrorFromErrno(errno), kPlaceInput);
  }
}

void Console::DecodeTerminalBytes() {
  while (in_pos_ < in_buffer_.size()) {
    std::string_view pending(in_buffer_.data() + in_pos_, in_buffer_.size() - in_pos_);
    DecodedKey key = DecodeKey(pending, !in_eof_);
    if (key.consumed == 0) {
      // The start of a sequence: its other bytes follow at once, or it was a lone ESC.
      if (ReadTerminalBytes(kEscapeWaitMs) > 0) continue;
      pending = std::string_view(in_buffer_.data() + in_pos_, in_buffer_.size() - in_pos_);
      key = DecodeKey(pending, false);
    }
    keys_.insert(keys_.end(), key.codes, key.codes + key.count);
    in_pos_ += key.consumed;
  }
  in_buffer_.clear();
  in_pos_ = 0;
}

std::string Console::ReadTerminalLine(size_t capacity) {
  SetCookedMode();
  keys_.clear();
  in_buffer_.clear();
  in_pos_ = 0;
  // Enough raw bytes for capacity characters of up to 4 UTF-8 bytes each.
  const size_t keep = capacity > (SIZE_MAX - 4) / 4 ? SIZE_MAX : capacity * 4 + 4;
  std::string raw;
  char chunk[kInputChunk];
  while (!in_eof_) {
    if (const DosError fault = InjectedFault(FaultPoint::kConsoleInput)) Stop(fault, kPlaceInput);
    const ssize_t n = read(in_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{in_fd_, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (n < 0 && errno != EIO) Stop(DosErrorFromErrno(errno), kPlaceInput);
    if (n <= 0) {  // Ctrl-D at the start of a line, or the terminal is gone
      in_eof_ = true;
      break;
    }
    const std::string_view got(chunk, static_cast<size_t>(n));
    const size_t newline = got.find('\n');
    const std::string_view part = got.substr(0, newline);
    if (raw.size() < keep) raw.append(part.substr(0, keep - raw.size()));
    if (newline != std::string_view::npos) break;
  }
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  return TerminalLineToCp437(raw, capacity);
}

// ---- Keys and lines --------------------------------------------------------------------------

bool Console::KeyWaiting() {
  FlushBuffer();
  if (!keys_.empty()) return true;
  if (!in_tty_) {
    if (key_line_used_) {
      key_line_used_ = false;
      return false;
    }
    QueueKeyLine();
    key_line_used_ = true;
    return true;
  }
  SetRawMode();
  if (in_eof_) {  // every wait gets one Escape, and "read while waiting" still ends
    if (draining_) {
      draining_ = false;
      return false;
    }
    keys_.push_back(kKeyEscape);
    return true;
  }
  ReadTerminalBytes(draining_ ? 0 : kIdlePollMs);
  DecodeTerminalBytes();
  if (keys_.empty()) {
    draining_ = false;
    return false;
  }
  return true;
}

uint8_t Console::ReadKey() {
  FlushBuffer();
  if (keys_.empty()) {
    if (!in_tty_) {
      QueueKeyLine();
      key_line_used_ = true;
    } else {
      SetRawMode();
      while (keys_.empty()) {
        if (in_eof_) {
          keys_.push_back(kKeyEscape);
          break;
        }
        ReadTerminalBytes(-1);
        DecodeTerminalBytes();
      }
    }
  }
  draining_ = true;
  const uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void Console::DiscardTypeahead() {
  if (!in_tty_) return;
  keys_.clear();
  in_buffer_.clear();
  in_pos_ = 0;
  draining_ = false;
  tcflush(in_fd_, TCIFLUSH);
}

std::string Console::ReadLine(size_t capacity) {
  keys_.clear();
  key_line_used_ = false;
  draining_ = false;
  if (in_tty_ && out_tty_) {
    Flush();
    std::string line = ReadTerminalLine(capacity);
    // The echo of Enter ended the row on the screen.
    column_ = 1;
    row_number_ = std::min(row_number_ + 1, kMaxRow);
    return line;
  }
  EndLine();
  FlushBuffer();
  if (in_tty_) return ReadTerminalLine(capacity);
  std::string line;
  ReadInputLine(capacity, &line);
  return line;
}

// ---- The console of main() ---------------------------------------------------------------------

Console& TheConsole() {
  static Console console(STDIN_FILENO, STDOUT_FILENO);
  return console;
}

}  // namespace platform
