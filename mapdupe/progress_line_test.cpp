// Tests of the progress line: on a terminal the shows are throttled, yet the screen ends exactly as
// the transcript of a non-terminal output, which gets every show.
#include "mapdupe/progress_line.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mapdupe/test_support.h"

namespace mapdupe {
namespace {

using Shows = std::vector<std::pair<int64_t, int64_t>>;

// The screen a terminal shows for the bytes the console sends it: printable ASCII, CR, LF and the
// cursor moves ESC [ n A / B / C; lines as text, cells never written are blanks.
std::vector<std::string> RenderScreen(const std::string& bytes) {
  std::vector<std::string> rows(1);
  size_t row = 0, column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t n = 0;
      i += 2;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
        n = n * 10 + static_cast<size_t>(bytes[i++] - '0');
      if (i == bytes.size()) break;
      if (bytes[i] == 'A') row -= std::min(row, n);
      if (bytes[i] == 'B') row += n;
      if (bytes[i] == 'C') column += n;
      if (rows.size() <= row) rows.resize(row + 1);
    } else {
      std::string& line = rows[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  return rows;
}

std::vector<std::string> Lines(const std::string& transcript) {
  std::vector<std::string> lines(1);
  for (const char c : transcript) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

class ProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios settings;
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes exactly as written
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
    // The terminal is read all the time, so that no amount of output can block the writer.
    reader_ = std::thread([this] {
      char chunk[4096];
      pollfd p{master_, POLLIN, 0};
      while (!stop_) {
        if (poll(&p, 1, 5) <= 0) continue;
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) break;
        const std::lock_guard<std::mutex> lock(mutex_);
        received_.append(chunk, static_cast<size_t>(n));
      }
    });
  }
  void TearDown() override {
    stop_ = true;
    reader_.join();
    close(master_);
    close(slave_);
  }

  // Everything the terminal received since the last call, once the output has settled.
  std::string Received() {
    std::string bytes;
    for (size_t seen = SIZE_MAX;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::lock_guard<std::mutex> lock(mutex_);
      if (received_.size() == seen) break;
      seen = received_.size();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    bytes.swap(received_);
    return bytes;
  }

  // The scan's progress on a terminal: a banner line, the shows with a clock that advances by step per
  // show, the final count. Returns the bytes the terminal received.
  std::string OnTerminal(const Shows& shows, int64_t final_count, std::chrono::microseconds step) {
    platform::Console console(slave_, slave_);
    EXPECT_TRUE(console.output_is_terminal());
    auto now = std::chrono::steady_clock::time_point{};
    {
      ProgressLine progress(console, [&] { return now += step; });
      console.WriteLine("banner");
      progress.Begin();
      for (const auto& [count, number] : shows) progress.Show(count, number);
      progress.End(final_count);
    }
    console.Flush();
    return Received();
  }

  // The same on an output that is not a terminal.
  static std::string Transcript(const Shows& shows, int64_t final_count) {
    testing::ScriptedConsole plain;
    ProgressLine progress(plain.console());
    plain.console().WriteLine("banner");
    progress.Begin();
    for (const auto& [count, number] : shows) progress.Show(count, number);
    progress.End(final_count);
    return plain.Output();
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

TEST_F(ProgressLineTest, TranscriptGetsEveryShow) {
  // The count stands at the anchor + 5, in 5 columns.
  const std::string label = "Loading map specifications      ";
  EXPECT_EQ(Transcript({{0, 3}, {1, 8}}, 2), "banner\n" + label + "    2  MAP8    \n\n");
  EXPECT_EQ(Transcript({}, 0), "banner\n" + label + "    0\n\n");
}

// However few shows reach the terminal, its screen ends as the transcript reads: the last show's text
// behind the final count, and the ends of longer earlier texts beyond it.
TEST_F(ProgressLineTest, TerminalScreenEndsAsTheTranscript) {
  struct Case {
    const char* what;
    Shows shows;
    int64_t final_count;
  };
  const Case cases[] = {
      {"no map", {}, 0},
      {"one map", {{0, 7}}, 1},
      {"several", {{0, 3}, {1, 8}, {2, 12}, {3, 40}}, 3},
      {"a long number before short ones", {{0, 7}, {1, -2147483648LL}, {2, 1}, {2, 5}}, 2},
      {"counts wider than five columns", {{99999, 65535}, {100000, 1}, {123456, 2}}, 123457},
  };
  for (const Case& c : cases) {
    for (const auto step : {std::chrono::microseconds(0), std::chrono::microseconds(30'000)}) {
      const std::vector<std::string> screen = RenderScreen(OnTerminal(c.shows, c.final_count, step));
      EXPECT_EQ(screen, Lines(Transcript(c.shows, c.final_count))) << c.what << ", step " << step.count();
    }
  }
}

TEST_F(ProgressLineTest, ManyShowsAreFewTerminalWrites) {
  Shows shows;
  for (int64_t i = 0; i < 100'000; ++i) shows.emplace_back(i, i % 65536);
  // 100,000 shows over 0.2 s of the throttle's clock: a few writes, not 100,000.
  const std::string bytes = OnTerminal(shows, 100'000, std::chrono::microseconds(2));
  size_t writes = 0;
  for (size_t at = bytes.find("MAP"); at != std::string::npos; at = bytes.find("MAP", at + 1)) ++writes;
  EXPECT_GE(writes, 2u);
  EXPECT_LE(writes, 6u);
  EXPECT_EQ(RenderScreen(bytes), Lines(Transcript(shows, 100'000)));
}

TEST_F(ProgressLineTest, AScanThatStopsLeavesItsLastShowOnTheScreen) {
  platform::Console console(slave_, slave_);
  auto now = std::chrono::steady_clock::time_point{};
  {
    ProgressLine progress(console, [&] { return now; });  // the clock stands still: only the first is due
    progress.Begin();
    progress.Show(0, 3);
    progress.Show(1, 44);
  }  // no End: the scan stopped
  console.Flush();
  EXPECT_EQ(RenderScreen(Received()),
            (std::vector<std::string>{"Loading map specifications          1  MAP44    "}));
}

}  // namespace
}  // namespace mapdupe
