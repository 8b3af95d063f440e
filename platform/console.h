// The text console and keyboard of both programs, over standard input and output.
//
// Output is code page 437: printable ASCII goes out as it is, every other byte (control codes
// included) as its CP437 character in UTF-8, so no raw control byte reaches the terminal. Output is
// buffered and flushed before every input or wait and at exit.
//
// Standard output a terminal: ANSI cursor moves and screen clear. Not a terminal: plain lines ended
// by "\n"; the current row is a row buffer in which cursor moves act, and ending the row writes what
// that screen row would show (columns passed over are blanks, earlier text stays unless overwritten).
//
// Standard input a terminal: raw keyboard for key tests and reads (keys without a character code
// give 0, then the DOS scan code), cooked line input. Not a terminal: reading a line ends the current
// output row; a line is the bytes before "\n" (a trailing "\r" dropped), cut to the capacity; end of
// input reads as an empty line. A key wait takes one whole line: an empty line is Enter (13),
// otherwise its bytes are the keys in order; at end of input a key wait delivers Escape (27).
//
// Failures of the console stop the program (RuntimeStop) with the DOS error number.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform {

class Console {
 public:
  // Uses in_fd and out_fd; decides terminal or not with isatty. The console does not own the fds.
  Console(int in_fd, int out_fd);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console();

  // Writes text (CP437 bytes) at the cursor without ending the line.
  void Write(std::string_view text);
  // Ends the current line.
  void EndLine();
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }
  // Cursor column and row, both from 1.
  void GetCursor(int* column, int* row);
  void MoveCursor(int column, int row);
  void ClearScreen();

  // True when a key is waiting (may wait for a whole input line when input is not a terminal).
  bool KeyWaiting();
  // Reads one key code, waiting when none is there.
  uint8_t ReadKey();
  // Reads one input line, at most capacity bytes of it; the rest of the line is dropped.
  std::string ReadLine(size_t capacity);

  void Flush();

  bool output_is_terminal() const { return out_tty_; }
  bool input_is_terminal() const { return in_tty_; }

 private:
  // Implementation state; see console_posix.cpp.
  int in_fd_;
  int out_fd_;
  bool in_tty_;
  bool out_tty_;
  std::string out_buffer_;  // encoded bytes not yet written
  std::string row_;         // row buffer (output not a terminal): CP437 bytes of the current row
  int column_ = 1;          // tracked cursor column
  int row_number_ = 1;      // tracked cursor row
  std::deque<uint8_t> keys_;
  std::string in_buffer_;  // bytes read from input, not yet consumed
  bool in_eof_ = false;
};

// The program-wide console over standard input and output.
Console& TheConsole();

// Replaces the program-wide console for the life of this object (tests).
class ScopedConsoleOverride {
 public:
  explicit ScopedConsoleOverride(Console* console);
  ~ScopedConsoleOverride();

 private:
  Console* previous_;
};

// UTF-8 form of one CP437 byte.
std::string_view Cp437ToUtf8(uint8_t byte);

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
