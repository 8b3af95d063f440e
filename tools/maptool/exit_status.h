// The exit statuses of maptool and every one of its commands. A command that did what it was asked
// ends with kSuccess, even when there was nothing to do or it left existing files as they are;
// kFound only where a command is asked to say by its status that it found something (plan
// --exit-code); kUsage and kError share 2, as scripts tell them apart by the message.
#ifndef TOOLS_MAPTOOL_EXIT_STATUS_H_
#define TOOLS_MAPTOOL_EXIT_STATUS_H_

namespace maptool {

enum class ExitStatus : int {
  kSuccess = 0,
  kFound = 1,  // asked for it: something was found (plan --exit-code: something would be deleted)
  kUsage = 2,  // the command line is wrong
  kError = 2,  // the command failed, wholly or in part
};

constexpr int StatusCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace maptool

#endif  // TOOLS_MAPTOOL_EXIT_STATUS_H_
