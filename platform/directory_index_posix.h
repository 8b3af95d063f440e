// The directory index of the DOS file services (files.h), for the platform's POSIX files alone: the
// current directory's names by their capitalised form, kept up to date as directory_index_posix.cpp
// describes. Every operation here takes the index's lock for its whole length, so none may be called
// from within the function another one is given.
#ifndef PLATFORM_DIRECTORY_INDEX_POSIX_H_
#define PLATFORM_DIRECTORY_INDEX_POSIX_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace platform::internal {

// Brings the index up to date, calls reserve(names, bytes) with at least the number of names and of
// their bytes to come, then f(disk_name, dir_fd) for every name in it, in no particular order, with
// dir_fd a descriptor of the directory read. The error of reading the directory, neither called, or
// kOk.
DosError ForEachIndexedName(const std::function<void(size_t names, size_t bytes)>& reserve,
                            const std::function<void(std::string_view disk_name, int dir_fd)>& f);

// For the creation service, in the directory at path dir (relative to the current directory; "" or
// "." the current one) of which dir_fd is a descriptor: the entries equal to name in any letter case
// in ascending byte order (*spellings; each to be tested on disk before it is trusted) and the
// entries whose name begins with "." (*hidden), from that directory's index, brought up to date.
// The index follows the directory's notifications from its first reading on, so that new files made
// one after another cost no new reading. False, with neither set, where the index cannot answer: on
// a file system whose listing may be cached (network file systems, FUSE), or when the directory
// cannot be read or dir no longer leads to the directory of dir_fd; the caller then reads the
// directory itself.
bool LookUpForCreation(const std::string& dir, int dir_fd, std::string_view name,
                       std::vector<std::string>* spellings, std::vector<std::string>* hidden);

// Calls test, a deletion's last test of its reason, and returns what it returned. Every lookup test
// makes through the index on a file system whose listing and change times may be cached (network
// file systems, FUSE) is answered from a reading of the directory made for such a test, not from one
// the time stamp vouches for; one reading serves the tests that follow it for three times as long as
// it took. Elsewhere lookups are answered as always.
bool WithFreshLookups(const std::function<bool()>& test);

// Makes change, one change of the current directory by this program, and brings the index along:
// when change returns kOk, removed (when not empty) is gone and added (when not empty) is there.
// Returns what change returned.
DosError OwnDirectoryChange(const std::function<DosError()>& change, const std::string& removed,
                            const std::string& added);

}  // namespace platform::internal

#endif  // PLATFORM_DIRECTORY_INDEX_POSIX_H_
