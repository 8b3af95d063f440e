// Text files read by lines (files.h).
#include <unistd.h>

#include <cerrno>

#include "platform/directory_index_posix.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/files_internal_posix.h"

namespace platform {
namespace {

using namespace internal;  // the services the file services share

constexpr size_t kMaxLineLength = 255;
constexpr size_t kTextChunk = 4096;
constexpr char kCtrlZ = 0x1A;

}  // namespace

// ---- TextFile --------------------------------------------------------------------------------

TextFile::~TextFile() {
  if (fd_ >= 0) close(fd_);
}

DosError TextFile::Open(std::string_view name) {
  // The earlier file is closed before the new name is checked, so a failed Open does not keep it
  // open.
  if (fd_ >= 0) CloseFd(&fd_);
  if (const DosError fault = InjectedFault(FaultPoint::kTextOpen)) return fault;
  if (!IsValidName(name)) return InvalidNameError(name);
  const std::optional<std::string> disk_name = ResolveName(name);
  if (!disk_name) return kFileNotFound;
  const DosError err = OpenRegularFile(*disk_name, &fd_);
  if (err != kOk) return err;
  // Bytes left over from an earlier file, and the end it reached, must not carry over into this
  // one.
  buffer_.clear();
  pos_ = 0;
  at_end_ = false;
  return kOk;
}

// Success with an empty buffer is how the end of the file is told to Peek.
DosError TextFile::Fill() {
  // Called with every buffered byte consumed. At the end nothing more is read.
  buffer_.clear();
  pos_ = 0;
  if (at_end_) return kOk;
  char chunk[kTextChunk];
  for (;;) {
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.assign(chunk, static_cast<size_t>(n));
      return kOk;
    }
    if (n == 0) {
      at_end_ = true;
      return kOk;
    }
    if (errno != EINTR && !ReadAgainBlocking(fd_)) return DosErrorFromErrno(errno);
  }
}

// Gives the next byte without consuming it, or -1 at the end; the caller advances pos_. The value
// is unsigned, so byte 0xFF arrives as 255 and is not mistaken for the end.
DosError TextFile::Peek(int* byte) {
  if (pos_ == buffer_.size()) {
    const DosError err = Fill();
    if (err != kOk) return err;
  }
  if (pos_ < buffer_.size() && buffer_[pos_] == kCtrlZ) {
    // Ctrl-Z ends the file: nothing behind it is ever delivered.
    buffer_.resize(pos_);
    // With the buffer cut at pos_, the next Peek calls Fill again, and this flag stops it from
    // reading past the Ctrl-Z.
    at_end_ = true;
  }
  *byte = pos_ < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_]) : -1;
  return kOk;
}

// A line ends at CR or CR LF; a lone LF is kept as a character. "ab\r\ncd" gives "ab", then "cd".
// At the end it returns kOk with an empty line, so only Eof tells that from a blank line.
DosError TextFile::ReadLine(std::string* line) {
  line->clear();
  if (const DosError fault = InjectedFault(FaultPoint::kTextRead)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  for (;;) {
    int byte = -1;
    DosError err = Peek(&byte);
    if (err != kOk) return err;
    if (byte < 0) return kOk;  // the last line had no CR
    ++pos_;
    if (byte == '\r') {
      // The LF may lie in the next chunk, so it is looked for through Peek, which refills the
      // buffer.
      err = Peek(&byte);
      if (err != kOk) return err;
      if (byte == '\n') ++pos_;
      return kOk;
    }
    // Characters beyond the limit are consumed but dropped: a line of 300 gives its first 255, and
    // the next call starts on the following line.
    if (line->size() < kMaxLineLength) line->push_back(static_cast<char>(byte));
  }
}

DosError TextFile::Eof(bool* eof) {
  if (const DosError fault = InjectedFault(FaultPoint::kTextEof)) return fault;
  if (fd_ < 0) return kInvalidHandle;
  int byte = -1;
  const DosError err = Peek(&byte);
  if (err != kOk) return err;
  *eof = byte < 0;
  return kOk;
}

DosError TextFile::Close() {
  // An injected fault changes only the result; the descriptor is closed all the same.
  const DosError fault = InjectedFault(FaultPoint::kTextClose);
  const DosError err = CloseFd(&fd_);
  return fault != kOk ? fault : err;
}

}  // namespace platform
