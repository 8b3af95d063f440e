// Our programs exclude each other from changing one directory: each holds the directory's lock while
// it makes, renames or deletes files in it, so that no other of them acts between a test and the act
// it decides (a made map and its data file appear together to a sweeper, two writers of one name in
// two letter cases never both succeed). The lock is advisory and on the directory itself (flock on a
// descriptor of it): nothing is added to the directory. Readers that only list take no lock. Owns the
// process's table of locks held (directory_lock_posix.cpp).
#ifndef PLATFORM_DIRECTORY_LOCK_H_
#define PLATFORM_DIRECTORY_LOCK_H_

#include <string>

namespace platform {

// The lock of one directory, held from construction until Release or destruction.
//
// Taking it waits while another process holds it; after a second of waiting one line on standard
// error names the directory and says that another of our programs is changing it. A process holds a
// directory's lock once: taking it again while held (in any thread, by another path to the same
// directory) counts, and the last release lets it go. Where the lock cannot be had (a file system
// that refuses such locks, as some FUSE and network mounts do, or a directory that cannot be opened
// for it), the program goes on without it and says so once on standard error. Never fails otherwise.
class DirectoryLock {
 public:
  // Takes the lock of directory dir ("" or "." the current one), relative to the current directory.
  // dir_fd, when not -1, is a descriptor of that very directory, used in place of the path.
  explicit DirectoryLock(const std::string& dir, int dir_fd = -1);
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() { Release(); }

  // Lets the lock go (nothing when released already or never had).
  void Release();
  // True while the lock is held (false where the program went on without it).
  bool held() const { return slot_ >= 0; }

 private:
  int slot_ = -1;  // in the table of locks held
};

}  // namespace platform

#endif  // PLATFORM_DIRECTORY_LOCK_H_
