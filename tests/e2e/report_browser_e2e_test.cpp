// The report page in a real browser: the installed maptool writes the page for a copy of the
// installed samples, a headless browser loads it from the disk (no network) and hands back its DOM
// and a screenshot. Every member of every group has its image, the images decode (the samples'
// water colour is on the screen), the decisions and reasons are the ones 'maptool plan' gives, each
// map's size and every data file sweeper go deletes are on the page. A copy of the page with a probe
// script added (the page itself has none) measures the layout at 1280 px: the first group's cards
// side by side, every thumbnail shown at the width it decodes to, and each card's larger view.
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
                      const fs::path& page, const std::string& window = "1280,2000") {
  e2e::RunOptions options;
  options.args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--user-data-dir=" +
                      (dir.root() / ("profile" + std::to_string(getpid()) + action.substr(2, 4))).string(),
                  "--window-size=" + window, "--hide-scrollbars",
                  // Time for the probe's decodes; virtual, so a loaded machine waits no longer.
                  "--virtual-time-budget=20000", action, "file://" + page.string()};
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

// A size as the page writes it: "23,456 bytes".
std::string Bytes(uintmax_t size) {
  std::string digits = std::to_string(size), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text + " bytes";
}

// What the probe script measures in the page as the browser lays it out, as JSON in <pre id="probe">:
// "first_row": the top and left of each card of the first group; "thumbnails": each thumbnail's
// decoded and shown width and height; "views": for each card's link, the larger view it opens (its
// decoded width and shown width once the link's target is the page's).
constexpr char kProbe[] = R"(<script>
(async () => {
  const out = {first_row: [], thumbnails: [], views: []};
  for (const card of document.querySelectorAll('#g1 .member')) {
    const r = card.getBoundingClientRect();
    out.first_row.push({top: r.top, left: r.left, right: r.right});
  }
  const images = [...document.images];
  for (const img of images) img.loading = 'eager';
  await Promise.all(images.map(img => img.complete ? null : new Promise(done => { img.onload = img.onerror = done; })));
  for (const img of document.querySelectorAll('.member img, .pair img, .thumbs img')) {
    out.thumbnails.push({natural: img.naturalWidth, naturalHeight: img.naturalHeight,
                         shown: img.getBoundingClientRect().width, attribute: img.width});
  }
  for (const link of document.querySelectorAll('.member a[href^="#m"]')) {
    const id = link.getAttribute('href').slice(1);
    location.hash = id;
    const view = document.getElementById(id);
    const img = view ? view.querySelector('img') : null;
    out.views.push({id, found: !!img, natural: img ? img.naturalWidth : 0,
                    shown: img ? img.getBoundingClientRect().width : 0,
                    visible: view ? getComputedStyle(view).display !== 'none' : false});
  }
  location.hash = '';
  const pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>)";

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
  // The members in page order: each has a decoded-to-be image and the plan's decision and reason,
  // as a badge and the words beside it; its size is the file's.
  std::vector<std::string> decisions;
  const std::string member_start = "<div class=\"member ";
  for (size_t at = dom.out.find(member_start); at != std::string::npos;) {
    const size_t next = dom.out.find(member_start, at + 1);
    const std::string member = dom.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    EXPECT_NE(member.find("<img "), std::string::npos) << member.substr(0, 200);
    EXPECT_NE(member.find("src=\"data:image/png;base64,"), std::string::npos) << member.substr(0, 200);
    const std::string kind =
        member.substr(member_start.size(), member.find('"', member_start.size()) - member_start.size());
    const size_t why = member.find("<span class=\"why\">");
    ASSERT_NE(why, std::string::npos);
    const std::string reason = Unescape(member.substr(why + 18, member.find("</span>", why) - why - 18));
    decisions.push_back((kind == "delete" || kind == "refused" ? "delete: " : "keep: ") + reason);
    const size_t name = member.find("<p class=\"file\"><b>");
    ASSERT_NE(name, std::string::npos);
    const std::string file = member.substr(name + 19, member.find("</b>", name) - name - 19);
    const uintmax_t size = fs::file_size(dir.path() / file);
    EXPECT_NE(member.find("<span class=\"size\">" + Bytes(size) + "</span>"), std::string::npos)
        << file << " " << size;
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
  // Every data file sweeper go deletes, named with its size.
  ASSERT_GT((*plan)["sweeper_go"]["data_files"].size(), 0u);
  for (const json::JsonValue& file : (*plan)["sweeper_go"]["data_files"].items()) {
    const std::string name = file["file"].string();
    EXPECT_NE(dom.out.find("<tr><td>" + name + "</td><td class=\"n\">" +
                           Bytes(fs::file_size(dir.path() / name)) + "</td>"),
              std::string::npos)
        << name;
  }

  // Laid out at 1280 px: the first group's cards in one row, every thumbnail decoded and shown at
  // its width, and each card's larger view, opened by its link, 640 px wide or more.
  const fs::path probe_page = dir.path() / "probe.html";
  std::string page_text = dir.ReadFile("mapdupe-report.html");
  page_text.insert(page_text.rfind("</body>"), kProbe);
  ASSERT_TRUE(dir.WriteFile("probe.html", page_text));
  const e2e::RunResult probed = Browse(browser, dir, "--dump-dom", probe_page);
  ASSERT_TRUE(probed.exited && probed.exit_code == 0) << probed;
  const size_t probe_at = probed.out.find("<pre id=\"probe\">");
  ASSERT_NE(probe_at, std::string::npos) << "the probe did not finish";
  const std::optional<json::JsonValue> probe = json::ParseJson(
      Unescape(probed.out.substr(probe_at + 16, probed.out.find("</pre>", probe_at) - probe_at - 16)),
      &error);
  ASSERT_TRUE(probe) << error;
  const std::vector<json::JsonValue>& row = (*probe)["first_row"].items();
  ASSERT_EQ(row.size(), (*plan)["groups"].items()[0]["members"].size());
  ASSERT_GE(row.size(), 3u);
  for (size_t i = 1; i < row.size(); ++i) {
    EXPECT_EQ(row[i]["top"].number(), row[0]["top"].number()) << "card " << i;
    EXPECT_GE(row[i]["left"].number(), row[i - 1]["right"].number()) << "card " << i;
  }
  ASSERT_GE((*probe)["thumbnails"].size(), decisions.size());
  for (const json::JsonValue& thumbnail : (*probe)["thumbnails"].items()) {
    EXPECT_GE(thumbnail["natural"].number(), 240);
    EXPECT_EQ(thumbnail["natural"].number(), thumbnail["shown"].number());
    EXPECT_EQ(thumbnail["natural"].number(), thumbnail["attribute"].number());
    EXPECT_EQ(thumbnail["naturalHeight"].number() * 4, thumbnail["natural"].number() * 3);
  }
  ASSERT_EQ((*probe)["views"].size(), decisions.size());
  for (const json::JsonValue& view : (*probe)["views"].items()) {
    EXPECT_TRUE(view["found"].boolean() && view["visible"].boolean()) << view["id"].string();
    EXPECT_GE(view["natural"].number(), 640) << view["id"].string();
    EXPECT_GE(view["shown"].number(), 640) << view["id"].string();
  }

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
