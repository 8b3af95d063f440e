// The one way a program creates a file: its bytes go into a temporary file beside the target, which
// is flushed to the disk and then moved into place by a rename that never replaces (or, where the
// caller's rule allows it, replaces the name itself, never writing through it). Every writer of the
// project (map files, data files, PNG frames, exported PNGs) goes through NewFile.
//
// Guarantees, whatever happens:
// - Nothing is written through a link: the temporary is created exclusively and never followed.
// - A name that exists in the target directory in any letter case is never replaced, unless a
//   replacement rule is given and approves the very file that holds the exact name; a link at the
//   name is then replaced as a link (by rename), its target left alone.
// - Readers see either no file or the whole file under the target name, never half of one.
// - Nothing is left behind on a failure, on an early exit or on a signal that ends the program: the
//   temporary is removed (the signal path is the one of terminal_restore.h). A temporary that a SIGKILL leaves
//   is a hidden name ".NAME.partial-PID-XXXXXX" that no search for maps, data files or PNGs takes,
//   and the next NewFile for the same target in that directory removes it once process PID is gone.
//   For a NAME too long to leave room for the rest, NAME is its beginning, "~" and a hash of the
//   whole name: every name the directory takes can be created.
// Owns the temporary file and its directory until Commit or Discard.
#ifndef PLATFORM_NEW_FILE_H_
#define PLATFORM_NEW_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/files.h"

namespace platform {

// The identity (files.h) of the file path leads to (a link is followed); nullopt when there is none.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// What holds a name now, for a rule that decides whether it may be replaced.
struct ExistingFile {
  bool link = false;       // the name is a symbolic link
  bool found = false;      // the name leads to a file (through a link as well)
  bool regular = false;    // that file is a regular file
  bool read_only = false;  // its owner-write bit is clear
  FileIdentity identity;
  std::string head;  // its first bytes (fewer when it is shorter or unreadable): regular files only
};

// Looks at what path holds, reading at most head_bytes of a regular file (a FIFO is never waited on).
ExistingFile InspectExisting(const std::string& path, size_t head_bytes);

// Decides whether the file at existing (the target path, which exists) may be replaced: true when it
// may; false with what it is in *why ("is read-only", ...) when it must be left as it is.
using ReplacementRule = std::function<bool(const std::string& existing, std::string* why)>;

// The on-disk name of the entry of directory dir that equals name in any letter case, the exact
// spelling first; "" in *found when there is none. On failure (dir cannot be read) returns the error
// with the system's words in *reason.
DosError FindNameAnyCase(const std::string& dir, std::string_view name, std::string* found,
                         std::string* reason = nullptr);

// Creates the directory dir and its missing parents (0777 less the file-creation mask). A component
// that exists must be a directory or a link to one: a link that leads nowhere, a file or anything
// else in the way fails with kPathNotFound ("... is not a directory"), and nothing is made through
// it. On success dir is a directory; on failure what was made before the failing step stays.
DosError CreateDirectories(const std::string& dir, std::string* reason = nullptr);
// Creates the directory dir alone (0777 less the file-creation mask): its parent must exist, and
// none is made. On success dir is a directory (one that was there already counts); on failure
// nothing is made: a missing parent fails with the system's reason, a file or anything but a
// directory at dir with kPathNotFound ("... is not a directory").
DosError CreateDirectory(const std::string& dir, std::string* reason = nullptr);

// A file being created. Begin, Write any number of times, optionally SetModificationTime, then Commit;
// Discard (or destruction) before Commit removes the temporary and leaves the target as it was.
// Paths are taken relative to the current directory at Begin; the directory is held open, so the
// temporary is removed on a signal even after the current directory has changed, but Commit must be
// called with the same current directory. Every failure returns its DosError with the system's words
// (or the refusal) in *reason when given.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Prepares to create path. Without a rule: fails with kFileExists (*reason "exists" or "exists as
  // NAME" for another letter case) when the name is taken in any letter case. With a rule: a file at
  // the exact name is judged by it (kFileExists with its why when refused); another letter case is
  // refused all the same. Stale temporaries of path are removed. On success an empty temporary is
  // open; on failure nothing is created. Call it once.
  DosError Begin(const std::string& path, std::string* reason = nullptr, ReplacementRule replace = {});
  // Appends bytes to the temporary. On failure (a full disk, ...) the temporary is removed and every
  // later call fails.
  DosError Write(std::span<const uint8_t> bytes, std::string* reason = nullptr);
  DosError Write(std::string_view text, std::string* reason = nullptr);
  // Gives the file the last-access and last-write time unix_seconds (kept through the rename).
  DosError SetModificationTime(int64_t unix_seconds, std::string* reason = nullptr);
  // Flushes the temporary to the disk and renames it to the target: no-replace, or, with a rule that
  // approves the file found at the name just now, replacing that name. On success the file is in
  // place with every byte written and nothing else remains; on failure (the name taken meanwhile or
  // refused: kFileExists) the temporary is removed and the target is as it was.
  DosError Commit(std::string* reason = nullptr);
  // Removes the temporary (nothing when there is none or after Commit).
  void Discard();

  const std::string& path() const { return path_; }
  // The identity of the file once committed (the caller may undo its own creation with it).
  const FileIdentity& identity() const { return identity_; }

 private:
  DosError Fail(DosError error, std::string* reason, std::string text);
  DosError CheckTarget(std::string* reason) const;

  std::string path_;       // the target
  std::string dir_;        // its directory as given ("." when none)
  std::string name_;       // its last component
  std::string temporary_;  // the temporary's name in dir_
  ReplacementRule replace_;
  int dir_fd_ = -1;
  int fd_ = -1;
  int slot_ = -1;  // in the registry the signal path clears
  FileIdentity identity_;
};

// Creates path with bytes through NewFile (Begin, Write, Commit).
DosError WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, std::string* reason = nullptr,
                      ReplacementRule replace = {});

// The hidden temporary name ".NAME.partial-PID-" + six characters (NAME shortened as above for a
// long name) is a temporary of target name (exact letters) made by process *pid.
bool IsTemporaryOf(std::string_view entry, std::string_view name, long* pid);

}  // namespace platform

#endif  // PLATFORM_NEW_FILE_H_
