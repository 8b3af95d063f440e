// Tests of the console: the row buffer and plain lines of a non-terminal output, the CP437
// encoding, the line and key rules of a non-terminal input, write failures, and the terminal path
// (escape sequences, raw keys, cooked lines) over a pseudo-terminal.
#include "platform/console.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/runtime_stop.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing::MemoryFile;
using testing::MemoryFileContents;

// A console over in-memory files: scripted input, recorded output.
class PlainConsole {
 public:
  explicit PlainConsole(std::string_view input = "")
      : in_(MemoryFile(input)), out_(MemoryFile("")), console_(in_, out_) {}
  ~PlainConsole() {
    close(in_);
    close(out_);
  }
  Console& console() { return console_; }
  std::string output() {
    console_.Flush();
    return MemoryFileContents(out_);
  }

 private:
  int in_;
  int out_;
  Console console_;
};

// ---- Output that is not a terminal -----------------------------------------------------------

TEST(ConsoleOutputTest, ProgressLineInTheRowBuffer) {
  PlainConsole plain;
  Console& c = plain.console();
  EXPECT_FALSE(c.output_is_terminal());
  c.Write("Loading map specifications ");
  int column = 0, row = 0;
  c.GetCursor(&column, &row);
  EXPECT_EQ(column, 28);
  EXPECT_EQ(row, 1);
  c.MoveCursor(column + 5, row);
  c.Write("    1  MAP12    ");
  c.MoveCursor(column + 5, row);
  c.Write("    2  MAP7    ");
  c.MoveCursor(column + 5, row);
  c.Write("    2");
  c.EndLine();
  c.EndLine();
  c.GetCursor(&column, &row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 3);
  // Columns passed over are blanks; the "4 blanks" tail of the longer show stays.
  EXPECT_EQ(plain.output(), "Loading map specifications " + std::string(9, ' ') + "2  MAP7     \n\n");
}

TEST(ConsoleOutputTest, RowMovesActWithinTheCurrentRowAndClearDoesNothing) {
  PlainConsole plain;
  Console& c = plain.console();
  c.Write("abc");
  c.MoveCursor(2, 9);  // another row: acts within this one
  c.Write("X");
  c.ClearScreen();
  c.MoveCursor(0, 0);  // clamped to column 1
  c.Write("<");
  c.MoveCursor(6, 1);
  c.Write(">");
  c.EndLine();
  EXPECT_EQ(plain.output(), "<Xc  >\n");
}

TEST(ConsoleOutputTest, FlushWritesTheUnfinishedRow) {
  PlainConsole plain;
  Console& c = plain.console();
  c.Write("Delete MAP7 - ");
  EXPECT_EQ(plain.output(), "Delete MAP7 - ");
  c.Write("YES");
  c.MoveCursor(1, 1);
  c.Write("lost");  // those columns are out already
  c.EndLine();
  EXPECT_EQ(plain.output(), "Delete MAP7 - YES\n");
}

TEST(ConsoleOutputTest, EncodesCp437SoNoControlByteGoesOut) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {{'A', "A"},       {' ', " "},       {0x00, " "},      {0x01, "\u263A"},
                        {0x07, "\u2022"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1A, "\u2192"},
                        {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"},
                        {0xCD, "\u2550"}, {0xE1, "\u00DF"}, {0xFF, "\u00A0"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int{c.byte};
  }
  std::set<std::string> distinct;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<uint8_t>(b));
    for (const char u : utf8) {
      EXPECT_FALSE(static_cast<unsigned char>(u) < 0x20 || u == 0x7F) << "byte " << b;
    }
    distinct.insert(std::string(utf8));
    all.push_back(static_cast<char>(b));
    if (b >= 0x80) {
      EXPECT_EQ(Cp437FromCodePoint(Cp437CodePoint(static_cast<uint8_t>(b))), b);
    }
  }
  EXPECT_EQ(distinct.size(), 255u);  // 00h and 20h both show as a blank

  PlainConsole plain;
  plain.console().WriteLine(all);
  std::string expected;
  for (int b = 0; b < 256; ++b) expected += Cp437ToUtf8(static_cast<uint8_t>(b));
  EXPECT_EQ(plain.output(), expected + "\n");
}

TEST(ConsoleOutputTest, WriteFailureStopsWith101) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: EPIPE, and SIGPIPE must not kill us
  {
    Console c(-1, fds[1]);
    c.WriteLine("lost");
    try {
      c.Flush();
      ADD_FAILURE() << "no stop";
    } catch (const RuntimeStop& stop) {
      EXPECT_EQ(stop.code, kDiskWriteError);
      EXPECT_EQ(stop.place, "console output");
    }
    EXPECT_TRUE(c.TryFlush());  // the lost output is gone; nothing left to fail
  }
  close(fds[1]);
  ASSERT_EQ(pipe(fds), 0);
  Console c(-1, fds[0]);  // the read end: every write fails
  c.WriteLine("x");
  EXPECT_THROW(c.Flush(), RuntimeStop);
  close(fds[0]);
  close(fds[1]);
}

// An act begins only once a pipe's reader has taken what was written before it, and only while the
// output has a reader; the line of an act that cannot be written is named on standard error before
// the stop.
TEST(ConsoleOutputTest, AnActAndItsLine) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    Console c(-1, fds[1]);
    c.WriteLine("before");
    std::string taken;
    std::thread reader([&] {
      char buffer[64];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n > 0) taken.assign(buffer, static_cast<size_t>(n));
    });
    EXPECT_NO_THROW(c.BeginAct());
    int unread = -1;
    EXPECT_EQ(ioctl(fds[1], FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0) << "the act began before the reader had taken the line before it";
    reader.join();
    EXPECT_EQ(taken, "before\n");
    c.ReportAct("SOL3.DAT deleted");
    char buffer[64] = {};
    EXPECT_GT(read(fds[0], buffer, sizeof buffer - 1), 0);
    EXPECT_EQ(std::string(buffer), "SOL3.DAT deleted\n");
    // The reader goes while the act waits for it (or before): the act never begins.
    c.WriteLine("never read");
    std::thread closer([&] { close(fds[0]); });
    EXPECT_THROW(c.BeginAct(), RuntimeStop);
    closer.join();
    try {
      c.BeginAct();
      ADD_FAILURE() << "an act begun without a reader";
    } catch (const RuntimeStop& stop) {
      EXPECT_EQ(stop.code, kDiskWriteError);
      EXPECT_EQ(stop.place, "console output");
    }
  }
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const int saved_stderr = dup(STDERR_FILENO);
  dup2(errors[1], STDERR_FILENO);
  try {
    Console c(-1, fds[1]);
    c.ReportAct("MAP7.ega deleted\x1b");
    ADD_FAILURE() << "no stop";
  } catch (const RuntimeStop& stop) {
    EXPECT_EQ(stop.code, kDiskWriteError);
    EXPECT_EQ(stop.place, "console output of \"MAP7.ega deleted\u2190\"");
    EXPECT_TRUE(stop.told);
  }
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  close(errors[1]);
  char told[128] = {};
  EXPECT_GT(read(errors[0], told, sizeof told - 1), 0);
  EXPECT_EQ(std::string(told), "Runtime error 101 at console output of \"MAP7.ega deleted\u2190\".\n");
  close(errors[0]);
  close(fds[1]);
}

// ---- Input that is not a terminal ------------------------------------------------------------

TEST(ConsoleInputTest, LineRules) {
  struct Case {
    const char* what;
    std::string input;
    size_t capacity;
    std::vector<std::string> lines;  // read one after the other; the input ends after them
  };
  const std::string big(3 << 20, 'x');
  const Case cases[] = {
      {"LF and CR LF", "abc\r\ndef\n\nlast", 255, {"abc", "def", "", "last"}},
      {"cut to capacity", "abcdef\nxyz\n", 3, {"abc", "xyz"}},
      {"CR dropped before the cut", "ab\r\n", 2, {"ab"}},
      {"CR beyond the capacity", "abc\r\n", 3, {"abc"}},
      {"CR inside the line stays", "a\rb\n", 15, {"a\rb"}},
      {"capacity 0", "abc\n", 0, {""}},
      {"megabyte line", big + "\nnext\n", 15, {std::string(15, 'x'), "next"}},
      {"no input", "", 15, {}},
  };
  for (const Case& c : cases) {
    PlainConsole plain(c.input);
    for (const std::string& expected : c.lines) {
      EXPECT_EQ(plain.console().ReadLine(c.capacity), expected) << c.what;
    }
    EXPECT_EQ(plain.console().ReadLine(c.capacity), "") << c.what << ": end of input reads empty";
    EXPECT_TRUE(plain.console().input_ended()) << c.what;
  }
}

TEST(ConsoleInputTest, ReadLineEndsTheRowWithoutEcho) {
  PlainConsole plain("y\n");
  Console& c = plain.console();
  c.Write("Delete marked files [Y]es/[N]o - ");
  EXPECT_EQ(c.ReadLine(15), "y");
  int column = 0, row = 0;
  c.GetCursor(&column, &row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 2);
  c.WriteLine("done");
  EXPECT_EQ(plain.output(), "Delete marked files [Y]es/[N]o - \ndone\n");
}

// A key wait as the programs make it: poll until a key is waiting, then read keys as long as any
// are waiting. Returns the codes read.
std::vector<int> KeyWait(Console& c) {
  int polls = 0;
  while (!c.KeyWaiting()) {
    if (++polls > 3) return {-1};  // a wait that would not end
  }
  std::vector<int> codes;
  do {
    codes.push_back(c.ReadKey());
  } while (c.KeyWaiting() && codes.size() < 1000);
  return codes;
}

TEST(ConsoleInputTest, EachKeyWaitTakesOneLine) {
  PlainConsole plain("x\n\nab\r\n" + std::string(300, 'k') + "\n");
  Console& c = plain.console();
  EXPECT_EQ(KeyWait(c), (std::vector<int>{'x'}));
  EXPECT_EQ(KeyWait(c), (std::vector<int>{13}));  // an empty line is Enter
  EXPECT_EQ(KeyWait(c), (std::vector<int>{'a', 'b'}));
  EXPECT_EQ(KeyWait(c), std::vector<int>(Console::kMaxKeyLine, 'k'));
  EXPECT_EQ(KeyWait(c), (std::vector<int>{27}));  // end of input: Escape, every time
  EXPECT_EQ(KeyWait(c), (std::vector<int>{27}));
}

TEST(ConsoleInputTest, ReadKeyAloneAndLinesAfterKeys) {
  PlainConsole plain("vq\nanswer\n");
  Console& c = plain.console();
  EXPECT_EQ(c.ReadKey(), 'v');
  EXPECT_EQ(c.ReadLine(255), "answer");  // keys not read are dropped
  EXPECT_EQ(c.ReadKey(), 27);
}

// ---- A terminal ------------------------------------------------------------------------------

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios settings;
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // see the bytes exactly as written
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  std::string Screen() {
    std::string bytes;
    char chunk[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
  }

  bool Canonical() {
    termios settings;
    tcgetattr(slave_, &settings);
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(TerminalTest, CursorMovesAndClearAreEscapeSequences) {
  Console c(slave_, slave_);
  ASSERT_TRUE(c.output_is_terminal());
  c.Write("ab\x01");
  c.MoveCursor(5, 1);
  c.Write("c");
  c.EndLine();
  c.MoveCursor(3, 1);  // up one row
  c.MoveCursor(1, 4);  // down three
  c.ClearScreen();
  int column = 0, row = 0;
  c.GetCursor(&column, &row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 1);
  c.Flush();
  EXPECT_EQ(Screen(), "ab\u263A\r\x1b[4Cc\r\n\x1b[1A\r\x1b[2C\x1b[3B\r\x1b[2J\x1b[H");
}

TEST_F(TerminalTest, RawKeysAndCookedLines) {
  Console c(slave_, slave_);
  ASSERT_TRUE(c.input_is_terminal());
  EXPECT_FALSE(c.KeyWaiting());
  EXPECT_FALSE(Canonical());  // raw for key tests
  Type("\x1b[A");
  std::vector<int> codes;
  while (c.KeyWaiting()) codes.push_back(c.ReadKey());
  EXPECT_EQ(codes, (std::vector<int>{0, 0x48}));
  Type("\x1b");
  EXPECT_EQ(c.ReadKey(), 27);  // nothing followed the ESC
  Type("\r\nq\x1bOP");
  EXPECT_EQ(c.ReadKey(), 13);
  EXPECT_EQ(c.ReadKey(), 13);
  EXPECT_EQ(c.ReadKey(), 'q');
  EXPECT_EQ(c.ReadKey(), 0);
  EXPECT_EQ(c.ReadKey(), 0x3B);

  c.Write("Answer - ");
  Type("hello\xc3\xa9\n");
  EXPECT_EQ(c.ReadLine(6), "hello\x82");
  EXPECT_TRUE(Canonical());  // cooked, with echo, for lines
  int column = 0, row = 0;
  c.GetCursor(&column, &row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 2);
  EXPECT_NE(Screen().find("Answer - "), std::string::npos);
}

// Keys typed ahead, decoded or still in the terminal, are gone after a discard; later keys count.
TEST_F(TerminalTest, DiscardTypeaheadDropsWhatWasTypedAndNotRead) {
  Console c(slave_, slave_);
  Type("ab");
  ASSERT_TRUE(c.KeyWaiting());  // decodes both
  EXPECT_EQ(c.ReadKey(), 'a');
  c.DiscardTypeahead();
  Type("\r");  // raw now: the line is not ended
  EXPECT_EQ(c.ReadKey(), 13) << "the decoded 'b' was dropped";
  Type("xz");
  c.DiscardTypeahead();  // still raw: the bytes wait in the terminal
  Type("y\n");
  EXPECT_EQ(c.ReadLine(10), "y") << "the bytes in the terminal were dropped";
}

TEST_F(TerminalTest, ModesAreRestoredAndAHungUpTerminalNeverHangs) {
  termios before;
  ASSERT_EQ(tcgetattr(slave_, &before), 0);
  {
    Console c(slave_, slave_);
    c.KeyWaiting();
    EXPECT_FALSE(Canonical());
  }
  EXPECT_TRUE(Canonical());  // the console put the terminal back
  termios after;
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);

  Console c(slave_, slave_);
  close(master_);
  master_ = -1;
  EXPECT_EQ(c.ReadKey(), 27);
  EXPECT_FALSE(c.KeyWaiting());  // "read while waiting" ends
  EXPECT_TRUE(c.KeyWaiting());   // the next wait gets Escape again
  EXPECT_EQ(c.ReadKey(), 27);
  EXPECT_EQ(c.ReadLine(15), "");
  EXPECT_TRUE(c.input_ended());
}

}  // namespace
}  // namespace platform
