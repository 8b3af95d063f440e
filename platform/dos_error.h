// DOS error numbers, the one error style of the whole program: every platform operation returns a
// DosError, 0 meaning success. errno values are turned into DOS numbers in exactly one place,
// DosErrorFromErrno.
#ifndef PLATFORM_DOS_ERROR_H_
#define PLATFORM_DOS_ERROR_H_

#include <optional>
#include <string>

namespace platform {

using DosError = int;

inline constexpr DosError kOk = 0;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kNotEnoughMemory = 8;
inline constexpr DosError kInvalidEnvironment = 10;  // argument list or environment too large
inline constexpr DosError kInvalidFormat = 11;       // a program file that cannot be started
inline constexpr DosError kInvalidAccess = 12;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
inline constexpr DosError kWriteProtected = 19;
inline constexpr DosError kGeneralFailure = 31;
inline constexpr DosError kSharingViolation = 32;
inline constexpr DosError kFileExists = 80;
inline constexpr DosError kDiskReadError = 100;   // a read delivered fewer bytes than demanded
inline constexpr DosError kDiskWriteError = 101;  // console or file output failed
inline constexpr DosError kHeapOverflow = 203;    // no memory block large enough

// Maps an errno value to the DOS error number that the programs report. Unknown values give
// kGeneralFailure; 0 gives kOk.
DosError DosErrorFromErrno(int err);

// The reason behind this thread's last refusal, in the system's words, for a line that says why a
// file was not deleted or renamed: like errno, it is set by the failure and meaningful only right
// after it. DosErrorFromErrno keeps the errno it turns into a DOS number; a rule of ours that
// refuses an act as the system would (a read-only file) notes its own words with NoteRefusal.
// ClearFailureReason before an act makes the reason read after it that act's.
void ClearFailureReason();
void NoteRefusal(const char* words);  // words: a string that lives for the whole run
// The reason noted since the last clear: the system's text of the errno (as strerror gives it), or
// the refusal's words; nothing when none was (a reason to delete that no longer holds, a fault
// injected by a test).
std::optional<std::string> FailureReason();

}  // namespace platform

#endif  // PLATFORM_DOS_ERROR_H_
