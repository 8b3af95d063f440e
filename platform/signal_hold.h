// An act on the user's files (a deletion, a rename) and the line that reports it are one step for
// the signals that end the program: while a SignalHold lives, such a signal waits, and it ends the
// program (terminal restored, temporaries removed, by the signal's own default action) once the last
// hold is gone. The hold is process-wide, for every thread, and costs no system call. The handlers
// it works with are those of terminal_restore.h; where they are not installed it changes nothing.
#ifndef PLATFORM_SIGNAL_HOLD_H_
#define PLATFORM_SIGNAL_HOLD_H_

namespace platform {

// Holds the ending signals for its lifetime (holds nest). Keep it to the act and its line: a line
// whose write blocks (a full pipe) holds the signals as long. SIGKILL and SIGSTOP are never held.
class SignalHold {
 public:
  SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  // When this was the last hold and an ending signal came meanwhile, the program ends by it here.
  ~SignalHold();
};

}  // namespace platform

#endif  // PLATFORM_SIGNAL_HOLD_H_
