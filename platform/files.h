// DOS file services over the host file system, for files in the current directory. Names are
// compared without regard to letter case: every name given here finds its file whatever its case.
// Where several files differ only in case, the exact spelling is chosen first, else the smallest in
// byte order of the on-disk names (SpellingChoice), so a run is reproducible; an operation never acts on another file
// than the one it resolved. Every operation returns a DosError (0 = success) and never stops the
// program itself. A name is one directory entry: an empty name gives kFileNotFound, a name with "/"
// or NUL (or longer than the system allows) kPathNotFound. Lookups stay cheap in directories of
// 100,000 files through an index of the current directory (directory_index_posix.cpp).
#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos_error.h"

namespace platform {

class Console;

// DOS attribute bits of a directory search mask.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolumeLabel = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrAll = 0x3F;

// True when name matches the DOS pattern: "*" stands for any run of characters, "?" for one,
// letters match in either case. "map*.ega" matches every name that starts with MAP and ends with .EGA.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// One entry a directory search delivered.
struct FoundFile {
  std::string name;       // capitalised, as DOS reports it
  std::string disk_name;  // the exact on-disk name, to act on this very file
};

// Find first / find next over the current directory. The entries are taken once at FindFirst, in
// ascending byte order of the capitalised names (ties by on-disk name), and kept as one block of
// on-disk names (some 30 bytes a match with its sort key). Attributes: kAttrDirectory
// for a directory, kAttrSystem for what is neither a regular file nor a directory (FIFO, socket,
// device, a symbolic link that leads nowhere), kAttrArchive for a regular file, kAttrReadOnly when
// the owner-write bit is clear, kAttrHidden for a name beginning with "."; a link counts as what it
// leads to. An entry is delivered when its hidden, system and directory bits are all in the mask, so
// mask 3Fh admits everything. "." and ".." never appear. A mask that admits everything needs no
// attributes, so none are looked up (one system call per entry saved) until attributes() asks.
class DirectorySearch {
 public:
  // On success the first entry is in found() and kOk is returned; kNoMoreFiles when nothing
  // matched; another DosError when the directory cannot be read.
  DosError FindFirst(std::string_view pattern, uint8_t attributes);
  // kOk with the next entry in found(), or kNoMoreFiles.
  DosError FindNext();
  // The current entry; an empty FoundFile before a successful FindFirst. Valid until the next
  // FindFirst or FindNext.
  const FoundFile& found() const;
  // The current entry's attributes, as above: as the search found them, or looked up in the current
  // directory now; 0 before a successful FindFirst, or when the entry has gone meanwhile.
  uint8_t attributes() const;

 private:
  // One entry: its on-disk name names_[start, start + length), and the first 8 bytes of its
  // capitalised name as one number for sorting.
  struct Match {
    uint64_t prefix;
    uint32_t start;
    uint16_t length;
    int16_t attributes;  // -1 until looked up
  };
  void Deliver();                       // sets current_ to entry next_ (from 1)
  std::string names_;                   // the on-disk names of the matches, one after another
  mutable std::vector<Match> matches_;  // in delivery order
  FoundFile current_;
  size_t next_ = 0;
};

// The on-disk name that name resolves to, or nullopt when no entry of the current directory has
// that name in any letter case.
std::optional<std::string> ResolveName(std::string_view name);

// How many times this process has read a directory into an index (the current directory's, or that
// of another directory new files are made in), so that tests can see lookups, our own renames,
// deletes and new files cost no new reading, and that changes made by others cost none either where
// the system notifies them (the index then follows their names; without notification a change by
// others costs one reading at the next lookup that needs the index).
uint64_t DirectoryIndexReads();

// What tells one file as a scan read it from any other: the file itself (device and inode), its size
// and its last-write time to the nanosecond. A file replaced by another under its name, or rewritten,
// has another identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file under exactly the on-disk name disk_name now (no other letter case; a
// symbolic link is followed, as File::Open does), or nullopt when there is none.
std::optional<FileIdentity> IdentityOf(std::string_view disk_name);

// An existing file opened for reading only, read in records of a fixed size (record size 1 reads
// bytes). The position counts records. Closing is explicit; the destructor closes a file left open.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Fails with kFileNotFound for a missing name and with kAccessDenied for a directory, an
  // unreadable file or anything else that is not a regular file (a FIFO is never waited on);
  // kInvalidAccess for record size 0. Read-only files open, and so does a symbolic link to a file.
  // An open file is closed first.
  DosError Open(std::string_view name, uint32_t record_size);
  DosError Open(const std::string& name, uint32_t record_size);  // the same, without a copy of name
  DosError Open(const char* name, uint32_t record_size) { return Open(std::string_view(name), record_size); }
  bool is_open() const { return fd_ >= 0; }

  // Reads count records at the position. Demanding form: fewer bytes than count * record size gives
  // kDiskReadError (what was read stays in buf, the position moves past it).
  DosError Read(void* buf, uint32_t count);
  // Counting form: stores the number of whole records read in *got; at or past the end that is 0.
  DosError Read(void* buf, uint32_t count, uint32_t* got);
  // Size of the file in whole records, as at the open (as a DOS handle reports it).
  DosError Size(int64_t* records);
  // Sets the position. A position past the end is accepted, and so is one before the start, which
  // behaves as past the end: the next read delivers nothing.
  DosError Seek(int64_t record);
  // Last-write date and time as at the open, in DOS packed form: date in the high 16 bits (bits 15-9
  // year - 1980, 8-5 month, 4-0 day), time in the low 16 (bits 15-11 hour, 10-5 minute, 4-0 seconds /
  // 2), local time, years clamped to 1980..2107.
  DosError GetTime(uint32_t* packed);
  // The same date as a time_t (the whole seconds of the last write, as at the open), for a caller that
  // packs it later with PackDosTime; fails as GetTime does.
  DosError GetTimeSeconds(int64_t* unix_seconds);
  // The identity of the open file, as at the open.
  DosError Identity(FileIdentity* identity);
  // kInvalidHandle when the file is not open (the other operations as well).
  DosError Close();

  // What ReadEnds found.
  struct Ends {
    int64_t mtime_seconds = 0;  // GetTimeSeconds'
    FileIdentity identity;
    int64_t size = 0;       // in bytes
    uint32_t tail_got = 0;  // bytes of the tail read
  };
  // The steps of ReadEnds, in their order.
  enum class EndsStep { kOpen, kGetTime, kReadHead, kSize, kSeek, kReadTail, kClose };
  // A file's two ends read as a catalogue scan reads them, in one call: Open(name, 1), GetTimeSeconds,
  // Identity, Read(head, head_size) (demanding), Size, Seek(size - tail_size), Read(tail, tail_size,
  // &got) (counting), Close. Each step fails as that call does, and the first that fails ends the
  // reading (the file closed) with its result and *failed set to it; kOk when all succeeded. One
  // call, so that nothing but the steps runs between their system calls. With exact_spelling, a name
  // that is not there in exactly that spelling fails the open with kFileNotFound and no other
  // spelling is looked for: the directory index that knows the others serves one thread at a time,
  // and this form is safe from any thread.
  DosError ReadEnds(const std::string& name, void* head, uint32_t head_size, void* tail, uint32_t tail_size,
                    Ends* ends, EndsStep* failed, bool exact_spelling = false);

 private:
  DosError OpenSpelt(const std::string& name, uint32_t record_size, bool exact_spelling);
  DosError ReadBytes(void* buf, uint64_t want, uint64_t* got);
  // Whole records in bytes; without a division for the byte-wise reading of most callers.
  uint64_t Records(uint64_t bytes) const { return record_size_ == 1 ? bytes : bytes / record_size_; }
  int fd_ = -1;
  uint32_t record_size_ = 128;
  int64_t position_ = 0;       // in bytes; negative means before the start
  int64_t size_bytes_ = 0;     // at the open
  int64_t mtime_seconds_ = 0;  // at the open
  FileIdentity identity_;      // at the open
};

// Packs a time_t as a DOS date and time in local time (see File::GetTime). The time zone is the one
// TZ names at the call, or, while a TimeZoneHold lives, the one it named when the first hold began.
uint32_t PackDosTime(int64_t unix_seconds);
// The offset from UTC, in seconds east, of the local time a packed DOS date and time names, in the
// time zone PackDosTime uses (for a time the clock change makes twice, the one the system picks).
// 0 when the date cannot be converted.
int32_t DosTimeUtcOffset(uint32_t packed);

// For a scan's worth of date conversions: while at least one hold lives (in any thread), PackDosTime
// no longer reads TZ for each call. Holds nest; after the last one ends TZ is read at each call again.
class TimeZoneHold {
 public:
  TimeZoneHold();
  TimeZoneHold(const TimeZoneHold&) = delete;
  TimeZoneHold& operator=(const TimeZoneHold&) = delete;
  ~TimeZoneHold();
};

// A text file read line by line: a line ends at CR, an LF right after that CR belongs to the line
// end, an LF alone is an ordinary character, Ctrl-Z (1Ah) ends the file. ReadLine delivers at most
// 255 characters and skips the rest of a longer line.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Fails as File::Open does.
  DosError Open(std::string_view name);
  // At the end of the file (or at a Ctrl-Z) delivers an empty line.
  DosError ReadLine(std::string* line);
  // *eof is true at the end of the file or at a Ctrl-Z.
  DosError Eof(bool* eof);
  DosError Close();

 private:
  DosError Fill();
  DosError Peek(int* byte);  // next byte, -1 at the end of the file or at a Ctrl-Z
  int fd_ = -1;
  std::string buffer_;
  size_t pos_ = 0;
  bool at_end_ = false;
};

// The rule of presence: a file is present when name (in any letter case) can be opened for reading.
// The file is closed again at once; the close's result goes to *close_result when given (kOk when
// nothing was opened), so that a caller can report its failure.
bool IsPresent(std::string_view name, DosError* close_result = nullptr);

// True when name is a regular file, or a symbolic link to one, whether or not it can be opened (an
// unreadable file is one). Directories, devices, FIFOs and links that lead nowhere are not.
bool IsRegularFile(std::string_view name);

// True when some entry named name in any letter case is a regular file or a symbolic link to one
// (IsRegularFile's meaning, over every spelling), answered from the directory index: no system call
// for an entry whose type the directory listing told, one for a link or a name the listing gave no
// type for. The index is brought up to date when it was last checked 10 ms ago or more, so a change
// made by another process may be seen that much later (and the current directory is taken to be
// the one of that check). An answer for a loop over a search, never a deletion's last test: that
// goes to the disk (DeleteFileIf).
bool ListedRegularFile(std::string_view name);

// True when the exact on-disk names a and b are two entries of one file (the same device and inode,
// links not followed), as a rename by link and unlink leaves it when it is cut short.
bool SameFile(std::string_view disk_name_a, std::string_view disk_name_b);

// Renames old_name to new_name in the current directory. Never replaces a file: fails with
// kAccessDenied when new_name exists in any letter case (the check and the rename are atomic for the
// exact name), with kFileNotFound when old_name is missing. A change of letter case only is refused
// the same way (the new name exists: it is this file). A symbolic link is renamed itself. When
// new_name, exactly so spelt, is already another name of the very file old_name names (a rename by
// link and unlink that was cut short), old_name is removed and kOk returned: the rename is finished.
DosError RenameFile(std::string_view old_name, std::string_view new_name);

// The rules by which DeleteFile refuses a file before asking the system to delete it.
enum class DeleteRule {
  kNone,                     // no rule refuses it
  kMissing,                  // no such file (or a name that cannot be one)
  kDirectory,                // a directory
  kReadOnly,                 // owner-write bit clear (a symbolic link is never read-only)
  kDirectoryWriteProtected,  // the current directory cannot be written
};

// What DeleteFile(name) would refuse, found without deleting anything: kOk when no rule refuses it
// (the system may still do so when asked), else the error DeleteFile gives, with the rule that
// refuses it in *rule when given (kNone with kOk).
DosError DeleteRefusal(std::string_view name, DeleteRule* rule = nullptr);

// Deletes a file. Refuses what DeleteRefusal refuses, with its error: kFileNotFound for a missing
// name, kAccessDenied for a directory or a read-only file (the test is made here, so it holds for
// root too) and the directory's error when it cannot be written. A symbolic link is removed itself,
// never its target.
DosError DeleteFile(std::string_view name);

// The one deletion that tests its reason again just before it acts: deletes the file under exactly
// the on-disk name disk_name (another letter case is never taken in its place) when still_wanted(),
// called right before the deletion, returns true. Refuses what DeleteFile refuses, with its error;
// kFileNotFound when no entry is spelt disk_name; kAccessDenied, deleting nothing, when the reason no
// longer holds. Counts as one call of the "delete" fault point, made before anything is tested.
DosError DeleteFileIf(std::string_view disk_name, const std::function<bool()>& still_wanted);

// Flushes the current directory to the disk, so that the renames and deletions made in it so far
// outlast a power cut (the files' own bytes are not flushed here). kOk also where the file system
// cannot flush a directory; otherwise the system's error. When this program has asked for no rename
// or deletion (RenameFile, DeleteFile, DeleteFileIf) since the last flush that succeeded, there is
// nothing to flush: kOk at once.
DosError FlushCurrentDirectory();

// Runs the program file (found case-insensitively in the current directory) directly, without a
// shell, with the blank-separated words of command_tail as its arguments and the current
// environment, and waits for its end. kFileNotFound when there is no such file; a file that cannot be
// started gives its error (kAccessDenied when not executable or a directory, kInvalidFormat when not
// a program or its interpreter is missing), and then, when why_not is given, *why_not says which
// file and why, e.g. "LENSPREP.EXE: not executable" (left empty for kFileNotFound and on success).
// The console (the program's, which the child shares) is flushed and the terminal put in its normal
// mode first (output that cannot be written stops the program, as every console failure does). The
// program's own end goes to *exit_status when given (after kOk): its exit status, or 128 + the
// signal that ended it.
DosError RunProgram(Console& console, std::string_view file, std::string_view command_tail,
                    std::string* why_not = nullptr, int* exit_status = nullptr);

// Size in bytes of the largest block the heap can supply now (DOS MaxAvail). The host gives no such
// figure, so this is 1 GiB, or, in a build with the test seams (fault_injection.h), the decimal
// number of bytes in the environment variable SOLMARK_LARGEST_FREE_BLOCK when it holds one (so that
// a lack of memory can be tried out).
uint64_t LargestFreeBlock();

}  // namespace platform

#endif  // PLATFORM_FILES_H_
