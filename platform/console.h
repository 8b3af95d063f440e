// The text console and keyboard of both programs, over standard input and output.
//
// Output is code page 437: printable ASCII goes out as it is, every other byte (control codes
// included) as its CP437 character in UTF-8, so no raw control byte reaches the terminal. Output is
// buffered and flushed before every input or wait and at exit. The cursor is tracked here: the
// column counts the bytes written since the line end, the row the lines ended since the start or the
// last screen clear (both from 1).
//
// Standard output a terminal: ANSI cursor moves (relative, so scrolling does not matter) and screen
// clear. Not a terminal: plain lines ended by "\n", no escape sequences; the current row is a row
// buffer in which cursor moves act (a move to another row acts within the current row), and ending
// the row writes what that screen row would show (columns passed over are blanks, earlier text stays
// unless overwritten); clearing the screen does nothing.
//
// Standard input a terminal: raw keyboard for key tests and reads (keys without a character code
// give 0, then the DOS scan code; see key_decoder.h), cooked line input with echo. Not a terminal:
// reading a line ends the current output row; a line is the bytes before "\n" (a trailing "\r"
// dropped), cut to the capacity; end of input reads as an empty line. A key wait takes one whole
// line: an empty line is Enter (13), otherwise its bytes are the keys in order (at most 255 of them);
// at end of input a key wait delivers Escape (27). No wait ever hangs on a closed input.
//
// Failures of the console stop the program (RuntimeStop): output that cannot be written stops with
// kDiskWriteError (101) at "console output", input that cannot be read with its DOS error number at
// "console input". The terminal is put back by terminal_restore.h.
//
// The line of an act on the user's files (a deletion, a rename) is written out as the act's last
// step: BeginAct, then the act and ReportAct inside a SignalHold (signal_hold.h), so that no act is
// left without its line on the output or, when the output cannot take it, on standard error.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct TerminalSettings;  // the input terminal's own settings, saved on first use (console_posix.cpp)

class Console {
 public:
  // Uses in_fd and out_fd; decides terminal or not with isatty. The console does not own the fds.
  // Ignores SIGPIPE for the process, so that a closed output pipe is a write error, not a kill.
  Console(int in_fd, int out_fd);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  // Writes what is left (errors ignored) and puts the terminal back in its saved mode.
  ~Console();

  // Writes text (CP437 bytes) at the cursor without ending the line; the column moves by its length.
  void Write(std::string_view text);
  // Ends the current line: the cursor is at column 1 of the next row.
  void EndLine();
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }
  // Cursor column and row, both from 1.
  void GetCursor(int* column, int* row);
  // Moves the cursor; values below 1 count as 1, columns above kMaxColumn as kMaxColumn.
  void MoveCursor(int column, int row);
  void ClearScreen();

  // True when a key is waiting. Terminal: looks without blocking (after a wait of about 10 ms when
  // the previous call found nothing, so that a polling loop does not spin). Not a terminal: when no
  // key is queued, reads one whole line as keys and returns true; once the keys of that line are
  // read, the next call returns false (the next call after that reads a new line), so that "read
  // keys as long as any are waiting" ends.
  bool KeyWaiting();
  // Reads one key code, waiting when none is there (not a terminal: reads a line first).
  uint8_t ReadKey();
  // Reads one input line, at most capacity bytes of it; the rest of the line is dropped. Keys typed
  // ahead and not read are dropped. After it the cursor is at column 1 of the next row.
  std::string ReadLine(size_t capacity);
  // Drops the keys typed ahead and not read: those decoded already and, when the input is a
  // terminal, what the terminal holds for the program. Input that is not a terminal keeps its lines.
  void DiscardTypeahead();
  // True once the input has reached its end (end of a file or pipe, Ctrl-D or a hung-up terminal);
  // from then on lines read as empty and keys as Escape.
  bool input_ended() const { return in_eof_; }

  // Writes everything written so far, the unfinished row of a non-terminal output included; text
  // later written over columns already written out is lost there. Stops on a write error.
  void Flush();
  // Flush that never stops: false when the output could not be written (the output is dropped).
  bool TryFlush() noexcept;
  // Before an act whose line must be written: writes out what is buffered; when the output is a
  // pipe, waits until its reader has taken everything in it (a reader such as head takes what the
  // pipe holds and may drop what it does not show, so each act waits for the line of the one before
  // to be read: at most the last act's line can be dropped so); and stops (101 at "console output")
  // when the output is known to be gone (a pipe or socket whose reader has closed it, a hung-up
  // terminal), so that nothing is done that could not be told.
  void BeginAct();
  // Writes line, the report of an act just made, and writes it out at once. When the output cannot
  // take it, the stop names the line: "Runtime error 101 at console output of "SOL3.DAT deleted"."
  // goes to standard error (the terminal restored first) before RuntimeStop is thrown (told set), so
  // that the line is out before a held signal can end the program.
  void ReportAct(std::string_view line);
  // Before another program runs on this console: flushes, puts the terminal in its normal mode and
  // hands input read ahead back to a seekable input. The console sets its own modes again on use.
  void PrepareForChild();

  bool output_is_terminal() const { return out_tty_; }
  bool input_is_terminal() const { return in_tty_; }

  static constexpr int kMaxColumn = 65535;
  static constexpr int kMaxRow = 65535;
  static constexpr size_t kMaxKeyLine = 255;

 private:
  enum class TerminalMode { kUnknown, kCooked, kRaw };

  void PutRow(std::string_view text);  // non-terminal output: text into the row buffer
  void SettleRow();                    // non-terminal output: the row buffer so far to out_buffer_
  void AwaitPipeRead();                // output a pipe: until its reader has taken what it holds
  void FlushBuffer();                  // out_buffer_ to out_fd_, stops on failure
  bool WriteOut() noexcept;            // out_buffer_ to out_fd_; false on failure
  void SetRawMode();
  void SetCookedMode();
  bool SaveOriginalSettings();
  void RestoreOriginalSettings();
  bool ReadInputLine(size_t capacity, std::string* line);  // false at end of input
  bool FillInput();                                        // false at end of input
  void QueueKeyLine();
  size_t ReadTerminalBytes(int timeout_ms);
  void DecodeTerminalBytes();
  std::string ReadTerminalLine(size_t capacity);

  int in_fd_;
  int out_fd_;
  bool in_tty_;
  bool out_tty_;
  bool out_pipe_;
  std::string out_buffer_;   // encoded bytes not yet written
  std::string row_;          // row buffer (output not a terminal): CP437 bytes of the current row
  int emitted_columns_ = 0;  // columns of the current row already written out (output not a terminal)
  int column_ = 1;           // tracked cursor column
  int row_number_ = 1;       // tracked cursor row
  std::deque<uint8_t> keys_;
  std::string in_buffer_;  // bytes read from input, not yet consumed
  size_t in_pos_ = 0;      // first unconsumed byte of in_buffer_
  bool in_eof_ = false;
  bool key_line_used_ = false;  // input not a terminal: the keys queued came from a line now used up
  bool draining_ = false;       // input a terminal: the last key call was a read
  TerminalMode mode_ = TerminalMode::kUnknown;
  std::unique_ptr<TerminalSettings> original_;  // input terminal as found
};

// The console over standard input and output, made on the first call. Only a program's main() asks
// for it; everything below takes the console it uses as an argument.
Console& TheConsole();

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
