// The report page renderer: the data model as one HTML document.
#include "tools/maptool/report_page.h"

#include "platform/cp437.h"

namespace maptool::report {
namespace {

// Builds the page by appending to one string, which the Append helpers receive by pointer;
// RenderReportPage fixes the order of the sections. Text from the model passes through HtmlEscape
// on its way in, and thumbnails are embedded as Base64 data, so the page needs no other file.
// Optional sections disappear when their data is empty, while the headings for duplicate groups
// and for maps without duplicates remain and show a count of 0.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The styles of the page. Plain CSS; nothing loads from elsewhere.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#111;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "h3{font-size:1em;margin:1.2em 0 .4em}"
    "ul.summary{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:1.5em}"
    "ul.summary b{font-size:1.3em}"
    ".member{display:flex;gap:1em;align-items:flex-start;margin:.4em 0;padding:.4em;border:1px solid #ddd}"
    ".member img,.member .none{width:160px;height:120px;flex:none;image-rendering:pixelated}"
    ".member .none{background:#eee;display:flex;align-items:center;justify-content:center;color:#666}"
    ".member .error{color:#b00}.thumbs{display:flex;flex-wrap:wrap;gap:.5em}"
    ".thumbs figure{margin:0;font-size:.8em}.thumbs img,.thumbs .none{width:160px;height:120px;display:block}"
    ".thumbs .none{background:#eee}"
    ".member pre{margin:0 0 .3em}.member p{margin:0 0 .3em}.member ul{margin:0;padding-left:1.2em;color:#a40}"
    "pre{font-family:monospace;white-space:pre}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .6em;text-align:left}";

void AppendEscaped(std::string* out, std::string_view text) { out->append(HtmlEscape(text)); }

// Only text is escaped. tag goes out as it is, in both the opening and the closing tag, so it must
// be a bare element name; elements with attributes are written out by hand elsewhere.
void AppendElement(std::string* out, std::string_view tag, std::string_view text) {
  out->append("<").append(tag).append(">");
  AppendEscaped(out, text);
  out->append("</").append(tag).append(">");
}

void AppendImage(std::string* out, std::string_view name, const std::vector<uint8_t>& png) {
  // An empty PNG stands for a missing picture. The styles give the placeholder the same 160 x 120
  // box, so the text beside it stays aligned.
  if (!png.empty()) {
    out->append("<img loading=\"lazy\" decoding=\"async\" width=\"160\" height=\"120\" alt=\"");
    AppendEscaped(out, name);
    out->append("\" src=\"data:image/png;base64,");
    // Base64 yields letters, digits, "+", "/" and "=", none of which can end the attribute, so no
    // escaping is needed.
    out->append(Base64(png));
    out->append("\">");
  } else {
    out->append("<div class=\"none\">no picture</div>");
  }
}

void AppendList(std::string* out, const std::vector<std::string>& items) {
  out->append("<ul>");
  for (const std::string& item : items) AppendElement(out, "li", item);
  out->append("</ul>\n");
}

void AppendMember(std::string* out, const Member& member) {
  out->append("<div class=\"member\">");
  AppendImage(out, member.name, member.thumbnail_png);
  out->append("<div>");
  // The listing line is aligned with spaces, which a pre element keeps and a paragraph would
  // collapse.
  AppendElement(out, "pre", member.listing_line);
  out->append("<p><b>");
  AppendEscaped(out, member.decision);
  out->append("</b>");
  if (!member.reason.empty()) {
    out->append(": ");
    AppendEscaped(out, member.reason);
  }
  out->append("</p>");
  if (!member.error.empty()) {
    out->append("<p class=\"error\">");
    AppendEscaped(out, member.error);
    out->append("</p>");
  }
  if (!member.notes.empty()) {
    out->append("<ul>");
    for (const std::string& note : member.notes) AppendElement(out, "li", note);
    out->append("</ul>");
  }
  out->append("</div></div>\n");
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Every branch takes what it has handled off the front of text, and malformed input still moves
  // on by one byte.
  while (!text.empty()) {
    const char c = text.front();
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      switch (c) {
        case '&':
          out.append("&amp;");
          break;
        case '<':
          out.append("&lt;");
          break;
        case '>':
          out.append("&gt;");
          break;
        // Both kinds of quote are escaped because the result also goes into attribute values, such
        // as the alt text of an image.
        case '"':
          out.append("&quot;");
          break;
        case '\'':
          out.append("&#39;");
          break;
        default:
          // Tab and newline are the control characters kept; a carriage return is replaced like
          // the rest.
          if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) {
            out.append(kReplacement);
          } else {
            out.push_back(c);
          }
      }
      text.remove_prefix(1);
      continue;
    }
    const platform::Utf8Char decoded = platform::DecodeUtf8Char(text);
    if (decoded.status != platform::Utf8Char::Status::kOk) {
      out.append(kReplacement);
      // Only one byte is dropped, so decoding starts afresh at the next: a stray byte before a
      // valid character costs one replacement mark and the character survives.
      text.remove_prefix(1);
      continue;
    }
    // C1 controls are no text either.
    if (decoded.code_point < 0xA0) {
      out.append(kReplacement);
    } else {
      out.append(text.substr(0, decoded.length));
    }
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for every three bytes begun, which is the exact length: 4 bytes give (4 + 2) /
  // 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 3 <= size because size - 3 would wrap around for fewer than three bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit digits: 01 02 03 gives 0, 16,
    // 8, 3, which is "AQID".
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (const int shift : {18, 12, 6, 0}) out.push_back(kDigits[(v >> shift) & 63]);
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    // One or two bytes remain, and the absent ones count as zero bits. 01 alone gives "AQ==", 01
    // 02 gives "AQI=", so the output length stays a multiple of four.
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string RenderReportPage(const ReportModel& model) {
  std::string out;
  // This must come first and hold nothing that varies, since MayReplaceWithReport knows an earlier
  // page by it. It also has to leave the head open, which is closed after the styles.
  out.append(kPageStart);
  out.append("<meta name=\"viewport\" content=\"width=device-width\">");
  AppendElement(&out, "title", model.title);
  // The styles go in unescaped because a browser does not decode entities inside a style element;
  // kStyle must therefore never contain a closing style tag.
  out.append("<style>").append(kStyle).append("</style></head><body>\n");
  AppendElement(&out, "h1", model.title);
  out.append("\n<ul class=\"summary\">");
  for (const Count& count : model.summary) {
    out.append("<li><b>").append(std::to_string(count.value)).append("</b> ");
    AppendEscaped(&out, count.label);
    out.append("</li>");
  }
  out.append("</ul>\n");

  out.append("<h2>Duplicate groups (").append(std::to_string(model.groups.size())).append(")</h2>\n");
  for (const Group& group : model.groups) {
    out.append("<h3>");
    AppendEscaped(&out, group.heading);
    out.append("</h3>\n");
    for (const Member& member : group.members) AppendMember(&out, member);
  }

  if (!model.notes.empty()) {
    out.append("<h2>Same picture, not a duplicate by view</h2>\n");
    AppendList(&out, model.notes);
  }

  out.append("<h2>Maps without duplicates (")
      .append(std::to_string(model.single_maps.size()))
      .append(")</h2>\n");
  // Filled only when the report was asked for all pictures; the text listing below appears either
  // way.
  if (!model.single_thumbnails.empty()) {
    out.append("<div class=\"thumbs\">");
    for (const Thumbnail& thumbnail : model.single_thumbnails) {
      out.append("<figure>");
      AppendImage(&out, thumbnail.name, thumbnail.png);
      AppendElement(&out, "figcaption", thumbnail.name);
      out.append("</figure>");
    }
    out.append("</div>\n");
  }
  if (!model.picture_errors.empty()) AppendList(&out, model.picture_errors);
  // All lines share one pre element, so their columns line up from map to map; the newline after
  // each is what separates them.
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
    AppendList(&out, model.left_out);
  }

  if (!model.retired.empty()) {
    out.append("<h2>Retired files (").append(std::to_string(model.retired.size())).append(")</h2>\n");
    out.append("<table><tr><th>File</th><th>To bring it back</th></tr>\n");
    // This is the report namespace's RetiredFile, a display name and a finished command, not the
    // type of the same name that BuildReportModel reads from.
    for (const RetiredFile& file : model.retired) {
      out.append("<tr><td>");
      AppendEscaped(&out, file.name);
      out.append("</td><td><code>");
      // The command is already quoted for the shell, and this second layer is for HTML: a quote is
      // stored as &#39; but shown and copied as a quote.
      AppendEscaped(&out, file.restore_command);
      out.append("</code></td></tr>\n");
    }
    out.append("</table>\n");
  }
  out.append("</body></html>\n");
  return out;
}

}  // namespace maptool::report
