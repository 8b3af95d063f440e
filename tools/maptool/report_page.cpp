// The report page renderer: the data model as one HTML document.
#include "tools/maptool/report_page.h"

#include <cstdio>
#include <iterator>
#include <unordered_set>

#include "platform/shown_text.h"
#include "tools/maptool/command_support.h"

namespace maptool::report {
namespace {

// HtmlEscape writes this for a character it does not pass, so a hidden control leaves a visible
// mark instead of vanishing from a name.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The reference HTML needs for c in content and quoted attribute values; empty for any other byte.
std::string_view CharacterReference(char c) {
  // Both quotes are included because the same escape serves attribute values such as alt and id.
  // The empty result tells HtmlEscape to go on to its next test.
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return {};
  }
}

// The styles of the page. Plain CSS; nothing loads from elsewhere. A group's cards wrap in one row
// (three 320 px cards fit a 1280 px window) and is laid out only when it comes near the window
// (content-visibility), which shortens the time to the first screen of a page of thousands; a larger
// view is hidden until its anchor is the page's target and then covers the window, a click beside
// the picture going back to the group.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#111;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "h3{font-size:1em;margin:0}"
    "ul.summary{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.6em 1.5em}"
    "ul.summary b{font-size:1.3em}"
    ".group{margin:1.4em 0;content-visibility:auto;contain-intrinsic-size:auto "
    "420px}.head{display:flex;flex-wrap:wrap;gap:.4em 1em;align-items:baseline;"
    "margin-bottom:.4em}.freed{color:#333}"
    ".row{display:flex;flex-wrap:wrap;gap:12px;align-items:flex-start}"
    ".member{width:320px;padding:6px;border:3px solid #9c9;border-radius:4px;background:#f6fff6;"
    "font-size:.85em}"
    ".member.delete{border-color:#c00;background:#fee}.member.above{border-color:#69c;background:#f3f8ff}"
    ".member.refused{border-color:#c80;background:#fff6e6}"
    ".member img,.none{display:block;width:320px;height:240px}"
    ".member.delete img{outline:3px dashed #c00;outline-offset:-3px}"
    ".none{background:#eee;display:flex;align-items:center;justify-content:center;color:#666}"
    ".file span::before{content:\" \\B7  \"}.date{white-space:nowrap}"
    ".member p{margin:.35em 0}.member pre{margin:.35em 0;white-space:pre-wrap;font-size:.9em;color:#444}"
    ".member ul{margin:.3em 0;padding-left:1.2em;color:#a40}.error{color:#b00}"
    ".badge{display:inline-block;padding:.1em .55em;border-radius:.8em;font-weight:bold;color:#fff;"
    "background:#283}"
    ".badge.delete,.badge.gone{background:#c00}.badge.above{background:#36a}.badge.refused{background:#b60}"
    ".badge.gone{font-size:1.05em}"
    ".pair{display:flex;flex-wrap:wrap;gap:12px}.pair figure,.thumbs figure{margin:0;font-size:.85em}"
    ".pair img,.thumbs img{display:block;width:320px;height:240px}"
    ".note{margin:.6em 0;padding:.4em;border-left:4px solid #a40}.note p{margin:0 0 .4em;color:#a40}"
    ".thumbs{display:flex;flex-wrap:wrap;gap:12px}"
    ".view{display:none}.view:target{display:flex;position:fixed;inset:0;z-index:1;"
    "background:rgba(0,0,0,.85);align-items:center;justify-content:center}"
    ".view>a{position:absolute;inset:0}.view figure{position:relative;margin:0;color:#fff}"
    ".view img{display:block;width:min(1024px,96vw,120vh);height:auto;aspect-ratio:4/3;background:#000}"
    ".view figcaption{padding:.4em 0}.view figcaption a{color:#fff}"
    "pre{font-family:monospace;white-space:pre}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .6em;text-align:left}"
    "td.n{text-align:right}";

// Model text goes through the escape while literal markup is appended directly; swapping the two
// would show tags as text or let a file name act as markup.
void AppendEscaped(std::string* out, std::string_view text) { out->append(HtmlEscape(text)); }

// The tag is written unescaped in both the opening and the closing form, so it has to be a bare
// name; an attribute in it would be repeated in the end tag.
void AppendElement(std::string* out, std::string_view tag, std::string_view text) {
  out->append("<").append(tag).append(">");
  AppendEscaped(out, text);
  out->append("</").append(tag).append(">");
}

// This finishes an img tag the caller has begun, closing bracket included, so every other
// attribute must be written before it. Base64 text contains no character that needs a reference.
void AppendPng(std::string* out, const std::vector<uint8_t>& png) {
  out->append(" src=\"data:image/png;base64,").append(Base64(png)).append("\">");
}

// The thumbnail, a link to the larger view when there is one.
void AppendThumbnail(std::string* out, const Picture& picture) {
  // Without a thumbnail there is no link either, even if the picture has an anchor.
  if (picture.thumbnail_png.empty()) {
    out->append("<div class=\"none\">no picture</div>");
    return;
  }
  // The anchor alone decides on the link, whereas AppendView also requires view_png. A picture
  // with an anchor therefore needs a view as well, or its link leads nowhere.
  const bool link = !picture.anchor.empty();
  if (link) out->append("<a href=\"#").append(HtmlEscape(picture.anchor)).append("\" title=\"larger view\">");
  out->append("<img loading=\"lazy\" decoding=\"async\" width=\"320\" height=\"240\" alt=\"");
  AppendEscaped(out, picture.name);
  out->append("\"");
  AppendPng(out, picture.thumbnail_png);
  if (link) out->append("</a>");
}

// The larger views, kept apart from the groups and written at the end of the page, where a group
// left unrendered (content-visibility) cannot hide one.
struct Views {
  std::string html;
  std::unordered_set<std::string> shown;  // their anchors
};

// The larger view of a picture, once per anchor; back_to is the anchor a click beside it goes to.
void AppendView(Views* views, const Picture& picture, std::string_view caption, std::string_view back_to) {
  // The insertion stands last, so a picture without a view does not use up its anchor. The first
  // call for an anchor wins and fixes both the caption and the place the close link returns to.
  if (picture.anchor.empty() || picture.view_png.empty() || !views->shown.insert(picture.anchor).second)
    return;
  std::string* const out = &views->html;
  const std::string back = std::string(1, '#').append(HtmlEscape(back_to));
  out->append("<div class=\"view\" id=\"").append(HtmlEscape(picture.anchor)).append("\">");
  // The empty link is stretched over the whole window by the style sheet, and the figure written
  // after it lies on top; so a click beside the picture closes the view and a click on it does
  // not.
  out->append("<a href=\"").append(back).append("\" title=\"close\"></a><figure>");
  out->append("<img loading=\"lazy\" decoding=\"async\" alt=\"");
  AppendEscaped(out, picture.name);
  out->append("\"");
  AppendPng(out, picture.view_png);
  out->append("<figcaption>");
  AppendEscaped(out, caption);
  out->append(" <a href=\"").append(back).append("\">close</a></figcaption></figure></div>\n");
}

// How a member's decision shows: the class of its card and badge, and the badge's words.
struct DecisionLook {
  // The name is used after both "member" and "badge" and has to match the selectors in kStyle.
  // "keep" has no rule there and takes the plain green look of the two base classes.
  std::string_view css_class;
  std::string_view words;
};

DecisionLook LookOf(Decision decision) {
  switch (decision) {
    case Decision::kKeep:
      return {"keep", "keep"};
    case Decision::kDelete:
      return {"delete", "delete"};
    case Decision::kRefused:
      return {"refused", "stays: its deletion is refused"};
    case Decision::kAboveDisplay:
      return {"above", "stays above the display's resolution"};
  }
  // Reached only by a value outside the enumerators. The switch has no default case, so a compiler
  // that warns about unhandled enumerators can point out a new decision.
  return {"keep", "keep"};
}

// An empty vector would still give an empty list element, so the callers test for that first.
void AppendList(std::string* out, const std::vector<std::string>& items) {
  out->append("<ul>");
  for (const std::string& item : items) AppendElement(out, "li", item);
  out->append("</ul>\n");
}

// The card has the same order for each decision: picture, badge with reason, name with size and
// date, data files, listing line. The error and the notes appear only when there are some.
void AppendMember(std::string* out, const Member& member) {
  const DecisionLook look = LookOf(member.decision);
  out->append("<div class=\"member ").append(look.css_class).append("\">");
  AppendThumbnail(out, member.picture);
  out->append("<p><span class=\"badge ").append(look.css_class).append("\">");
  AppendEscaped(out, look.words);
  out->append("</span> <span class=\"why\">");
  AppendEscaped(out, member.reason);
  out->append("</span></p><p class=\"file\"><b>");
  AppendEscaped(out, member.picture.name);
  out->append("</b> <span class=\"size\">");
  AppendEscaped(out, BytesText(member.size));
  out->append("</span> <span class=\"date\">");
  AppendEscaped(out, member.date);
  out->append("</span></p>");
  for (const SizedFile& file : member.data) {
    out->append("<p class=\"data\">");
    // The sentence is put together first and escaped as a whole, which covers the file name in it.
    AppendEscaped(out, "sweeper go then deletes " + file.name + " (" + BytesText(file.size) + ")");
    out->append("</p>");
  }
  AppendElement(out, "pre", member.listing_line);
  if (!member.error.empty()) {
    out->append("<p class=\"error\">");
    AppendEscaped(out, member.error);
    out->append("</p>");
  }
  if (!member.notes.empty()) AppendList(out, member.notes);
  out->append("</div>\n");
}

void AppendFigure(std::string* out, const Picture& picture) {
  out->append("<figure>");
  AppendThumbnail(out, picture);
  AppendElement(out, "figcaption", picture.name);
  out->append("</figure>");
}

// Only the thumbnails are written here. Their links work because the larger views come from
// elsewhere: from the members for a group's note, from RenderReportPage for the same-picture
// notes.
void AppendPictureNote(std::string* out, const PictureNote& note) {
  out->append("<div class=\"note\">");
  AppendElement(out, "p", note.text);
  out->append("<div class=\"pair\">");
  AppendFigure(out, note.first);
  AppendFigure(out, note.second);
  out->append("</div></div>\n");
}

// With 3,000 bytes of maps and 1,750 of data files the text is "frees 4.6 KB: maps 3,000 bytes,
// data files 1,750 bytes with sweeper go". The total is rounded, the parts are exact.
std::string FreedText(const Group& group) {
  if (group.map_bytes_freed == 0 && group.data_bytes_freed == 0) return "frees nothing";
  std::string text = "frees " + SizeText(group.map_bytes_freed + group.data_bytes_freed) + ": maps " +
                     BytesText(static_cast<int64_t>(group.map_bytes_freed));
  if (group.data_bytes_freed != 0) {
    text += ", data files " + BytesText(static_cast<int64_t>(group.data_bytes_freed)) + " with sweeper go";
  }
  return text;
}

// The section's id is where the close links of its members' views lead, so it must be unique on
// the page.
void AppendGroup(std::string* out, const Group& group, Views* views) {
  out->append("<section class=\"group\" id=\"")
      .append(HtmlEscape(group.id))
      .append("\"><div class=\"head\">");
  AppendElement(out, "h3", group.heading);
  out->append("<span class=\"freed\">");
  AppendEscaped(out, FreedText(group));
  out->append("</span>");
  if (group.no_copy_stays) out->append("<span class=\"badge gone\">no copy of this view stays</span>");
  out->append("</div>\n<div class=\"row\">\n");
  for (const Member& member : group.members) AppendMember(out, member);
  out->append("</div>\n");
  for (const PictureNote& note : group.picture_notes) AppendPictureNote(out, note);
  // The markup of this loop goes to views, not to out. The caption repeats the decision and the
  // reason, since the card is covered while the larger view is open.
  for (const Member& member : group.members) {
    AppendView(views, member.picture,
               member.picture.name + ": " + std::string(LookOf(member.decision).words) + ", " + member.reason,
               group.id);
  }
  out->append("</section>\n");
}

// The column heading is appended without escaping, so it must be literal text such as the "Why"
// the callers pass; the fields of the files are escaped.
void AppendSizedFiles(std::string* out, const std::vector<SizedFile>& files, std::string_view what) {
  out->append("<table><tr><th>File</th><th>Size</th><th>").append(what).append("</th></tr>\n");
  for (const SizedFile& file : files) {
    out->append("<tr><td>");
    AppendEscaped(out, file.name);
    out->append("</td><td class=\"n\">");
    AppendEscaped(out, BytesText(file.size));
    out->append("</td><td>");
    AppendEscaped(out, file.note);
    out->append("</td></tr>\n");
  }
  out->append("</table>\n");
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // The text is consumed one unit at a time and the loop ends only because each unit is at least
    // one byte long.
    const platform::TextChar c = platform::NextTextChar(text);
    const std::string_view bytes = text.substr(0, c.length);
    const std::string_view reference = c.length == 1 ? CharacterReference(bytes[0]) : std::string_view();
    // The reference is tried first because a character such as "<" is itself a shown one and would
    // otherwise be copied as it is. Tab and newline are let through by name, and whatever is left
    // becomes one replacement character.
    if (!reference.empty()) {
      out.append(reference);
    } else if (c.kind == platform::TextChar::Kind::kShown || bytes == "\t" || bytes == "\n") {
      out.append(bytes);
    } else {
      out.append(kReplacement);
    }
    text.remove_prefix(c.length);
  }
  return out;
}

// Three bytes become four digits of six bits each. A remainder of one or two bytes is filled up
// with "=", so the length of the result is a multiple of four.
std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The group count is rounded up, so this is the exact final length: 4 bytes give (4 + 2) / 3 * 4
  // = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes 1, 2, 3 make 0x010203, whose six-bit parts are 0, 16, 8 and 3: "AQID".
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (const int shift : {18, 12, 6, 0}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  // A single last byte of 0xFF gives the parts 63 and 48, then two fillers: "/w==". With two bytes
  // left the third digit is real and one filler follows.
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string BytesText(int64_t bytes) {
  // A negative size stands for a file that could not be measured, such as the -1 of one that is
  // gone.
  if (bytes < 0) return "size unknown";
  const std::string digits = std::to_string(bytes);
  std::string text;
  // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
  // before the 2 and one before the 5. The test for 0 keeps 123456 from starting with a comma.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text.append(bytes == 1 ? " byte" : " bytes");
}

// Below 1,024 the number is exact; above it 1,536 gives "1.5 KB" and 102,400 gives "100 KB".
std::string SizeText(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The second condition stops at the last unit, so a still larger value remains in TB instead of
  // reading past the table.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // The unit and the decimals are chosen before rounding, so 1,048,575 bytes show as "1024 KB" and
  // not as "1.0 MB". Even the largest 64-bit value, 16777216 TB, fits the buffer.
  std::snprintf(text, sizeof text, value < 100 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

// The sections are written in reading order, and the order also decides who owns a larger view:
// groups come first, then the same-picture pairs, then the single maps.
std::string RenderReportPage(const ReportModel& model) {
  std::string out;
  // Filled while the sections are written and appended just before the end of the body.
  Views views;
  // These must be the first bytes of the page, because a later --force recognises a report by
  // them. They leave the head open for the title and the styles that follow.
  out.append(kPageStart);
  out.append("<meta name=\"viewport\" content=\"width=device-width\">");
  AppendElement(&out, "title", model.title);
  out.append("<style>").append(kStyle).append("</style></head><body>\n");
  AppendElement(&out, "h1", model.title);
  out.append("\n<ul class=\"summary\">");
  for (const Count& count : model.summary) {
    out.append("<li><b>");
    AppendEscaped(&out, count.value);
    out.append("</b> ");
    AppendEscaped(&out, count.label);
    out.append("</li>");
  }
  out.append("</ul>\n");

  // This heading and the one of the maps without duplicates are written even for a count of 0; the
  // other sections are left out when they are empty.
  out.append("<h2>Duplicate groups (").append(std::to_string(model.groups.size())).append(")</h2>\n");
  for (const Group& group : model.groups) AppendGroup(&out, group, &views);

  if (!model.notes.empty()) {
    out.append("<h2 id=\"same\">Same picture, not a duplicate by view</h2>\n");
    for (const PictureNote& note : model.notes) AppendPictureNote(&out, note);
    // A picture that is also a group member already has its view, so these calls change nothing
    // for it and its close link returns to the group. Any other picture returns to the heading
    // with the id "same".
    for (const PictureNote& note : model.notes) {
      AppendView(&views, note.first, note.first.name, "same");
      AppendView(&views, note.second, note.second.name, "same");
    }
  }

  if (!model.data_files.empty()) {
    out.append("<h2>Data files sweeper go would then delete (")
        .append(std::to_string(model.data_files.size()))
        .append(")</h2>\n");
    AppendSizedFiles(&out, model.data_files, "Why");
  }

  // The count is of the listing lines, not of the pictures, which are there only on request. The
  // heading is unconditional, so the id "singles" exists whenever a view returns to it.
  out.append("<h2 id=\"singles\">Maps without duplicates (")
      .append(std::to_string(model.single_maps.size()))
      .append(")</h2>\n");
  if (!model.single_pictures.empty()) {
    out.append("<div class=\"thumbs\">");
    for (const Picture& picture : model.single_pictures) AppendFigure(&out, picture);
    out.append("</div>\n");
    for (const Picture& picture : model.single_pictures) AppendView(&views, picture, picture.name, "singles");
  }
  // The errors do not depend on the thumbnails above and are listed even when no single picture is
  // shown.
  if (!model.picture_errors.empty()) AppendList(&out, model.picture_errors);
  if (!model.single_maps.empty()) {
    out.append("<pre>");
    for (const std::string& line : model.single_maps) {
      AppendEscaped(&out, line);
      out.push_back('\n');
    }
    out.append("</pre>\n");
  }

  if (!model.left_out.empty()) {
    out.append("<h2>Map files left out (").append(std::to_string(model.left_out.size())).append(")</h2>\n");
    AppendSizedFiles(&out, model.left_out, "Why");
  }

  // The table is written out here because the command sits in a code element, which
  // AppendSizedFiles would escape and show as text.
  if (!model.retired.empty()) {
    out.append("<h2>Retired files (").append(std::to_string(model.retired.size())).append(")</h2>\n");
    out.append("<table><tr><th>File</th><th>Size</th><th>To bring it back</th></tr>\n");
    for (const RetiredFile& file : model.retired) {
      out.append("<tr><td>");
      AppendEscaped(&out, file.name);
      out.append("</td><td class=\"n\">");
      AppendEscaped(&out, BytesText(file.size));
      out.append("</td><td><code>");
      AppendEscaped(&out, file.restore_command);
      out.append("</code></td></tr>\n");
    }
    out.append("</table>\n");
  }
  out.append(views.html);
  out.append("</body></html>\n");
  return out;
}

}  // namespace maptool::report
