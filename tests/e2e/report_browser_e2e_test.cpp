// The report page in a real browser: the installed maptool writes the page for a copy of the
// installed samples, a headless browser loads it from the disk (no network) and hands back its DOM
// and a screenshot. Every member of every group has its image, the images decode (the samples'
// water colour is on the screen), and the decisions and reasons are the ones 'maptool plan' gives.
// The browser is the one named by SOLMARK_BROWSER, else the first of chromium-headless-shell,
// chromium, chrome-headless-shell on PATH; without one the test is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/support/json_parse.h"
#include "tests/support/png_read.h"

namespace {

namespace fs = std::filesystem;

std::string FindBrowser() {
  if (const char* named = std::getenv("SOLMARK_BROWSER"); named != nullptr && *named != '\0') return named;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  for (const char* name : {"chromium-headless-shell", "chromium", "chrome-headless-shell"}) {
    std::string dirs = path;
    for (size_t begin = 0; begin <= dirs.size();) {
      const size_t end = std::min(dirs.find(':', begin), dirs.size());
      const fs::path candidate = fs::path(dirs.substr(begin, end - begin)) / name;
      if (end > begin && access(candidate.c_str(), X_OK) == 0) return candidate.string();
      begin = end + 1;
    }
  }
  return "";
}

e2e::RunResult Browse(const std::string& browser, const e2e::TempDir& dir, const std::string& action,
                      const fs::path& page) {
  e2e::RunOptions options;
  options.args = {"--headless",
                  "--disable-gpu",
                  "--disable-quic",
                  "--no-first-run",
                  "--disable-background-networking",
                  "--disable-component-update",
                  "--disable-sync",
                  "--user-data-dir=" +
                      (dir.root() / ("profile" + std::to_string(getpid()) + action.substr(2, 4))).string(),
                  "--window-size=1000,2000",
                  "--hide-scrollbars",
                  action,
                  "file://" + page.string()};
  if (geteuid() == 0) options.args.insert(options.args.begin() + 1, "--no-sandbox");
  options.env = {{"HOME", dir.root().string()}};
  options.timeout = std::chrono::seconds(60);
  return e2e::RunProgram(browser, dir.root(), options);
}

// The text of an element's content with the page's character references undone.
std::string Unescape(std::string text) {
  for (const auto& [reference, character] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    for (size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at + 1)) {
      text.replace(at, reference.size(), character);
    }
  }
  return text;
}

TEST(ReportBrowserE2eTest, EveryMemberHasItsPictureAndThePlansDecision) {
  const std::string browser = FindBrowser();
  if (browser.empty())
    GTEST_SKIP() << "no headless browser: install chromium-headless-shell or set SOLMARK_BROWSER";

  e2e::TempDir dir;
  for (const auto& entry : fs::directory_iterator(SOLMARK_STAGE_SAMPLES_DIR)) {
    const fs::path target = dir.path() / entry.path().filename();
    fs::copy_file(entry.path(), target);
    fs::last_write_time(target, fs::last_write_time(entry.path()));
  }
  e2e::RunOptions maptool;
  maptool.args = {"report"};
  const e2e::RunResult made = e2e::RunIn(dir, e2e::StagedProgram("maptool"), maptool);
  ASSERT_TRUE(made.exited && made.exit_code == 0) << made;
  maptool.args = {"plan", "--json"};
  const e2e::RunResult planned = e2e::RunIn(dir, e2e::StagedProgram("maptool"), maptool);
  std::string error;
  const std::optional<json::JsonValue> plan = json::ParseJson(planned.out, &error);
  ASSERT_TRUE(plan) << error << planned;

  const fs::path page = dir.path() / "mapdupe-report.html";
  const e2e::RunResult dom = Browse(browser, dir, "--dump-dom", page);
  ASSERT_TRUE(dom.exited && dom.exit_code == 0) << dom;
  // The members in page order: each has a decoded-to-be image and the plan's decision and reason.
  std::vector<std::string> decisions;
  const std::string member_start = "<div class=\"member\">";
  for (size_t at = dom.out.find(member_start); at != std::string::npos;) {
    const size_t next = dom.out.find(member_start, at + 1);
    const std::string member = dom.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(member.find("<img "), std::string::npos) << member.substr(0, 200);
    EXPECT_NE(member.find("src=\"data:image/png;base64,"), std::string::npos) << member.substr(0, 200);
    const size_t p = member.find("<p><b>");
    const size_t end = member.find("</p>", p);
    ASSERT_NE(p, std::string::npos);
    std::string text = member.substr(p + 6, end - p - 6);
    const size_t bold_end = text.find("</b>");
    decisions.push_back(Unescape(text.substr(0, bold_end) + text.substr(bold_end + 4)));
    at = next;
  }
  std::vector<std::string> expected;
  for (const json::JsonValue& group : (*plan)["groups"].items()) {
    for (const json::JsonValue& member : group["members"].items()) {
      expected.push_back(member["action"].string() + ": " + member["reason"].string());
    }
  }
  EXPECT_EQ(decisions, expected);
  EXPECT_EQ(dom.out.find("http"), std::string::npos) << "nothing from the network";

  const fs::path shot = dir.root() / "report.png";
  const e2e::RunResult screenshot = Browse(browser, dir, "--screenshot=" + shot.string(), page);
  ASSERT_TRUE(screenshot.exited && screenshot.exit_code == 0) << screenshot;
  test_png::RgbImage image;
  ASSERT_TRUE(test_png::ReadPngRgb(shot, &image, &error)) << error;
  // The plain palette's water, colour 1, is pure blue: the thumbnails decoded and were drawn.
  size_t water = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x)
      water += image.at(x, y) == std::array<uint8_t, 3>{0, 0, 0xFF} ? 1 : 0;
  }
  EXPECT_GT(water, size_t{5000}) << "of " << image.width << " x " << image.height;
}

}  // namespace
