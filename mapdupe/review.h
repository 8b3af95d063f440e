// The interactive review of one sorted duplicate group: the listing lines, the prompt, and the
// user's replies (view, drop a map by its number with confirmation, continue, quit). One text, the
// answer, carries the last decision. Relies on the catalogue, RetireCataloguedMap
// (file_retirement.h) and a viewer injected by the caller.
#ifndef MAPDUPE_REVIEW_H_
#define MAPDUPE_REVIEW_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mapdupe/catalogue.h"
#include "mapdupe/grouping.h"
#include "platform/console.h"

namespace mapdupe {

inline constexpr std::string_view kReviewPrompt =
    "[V]iew map, number-delete map#, [C]ontinue Search, [Q]uit - ";

// Shows the group's maps from position 1; returns when the user leaves the viewer.
using GroupViewer = std::function<void(const DuplicateGroup& group)>;

enum class ReplyKind { kNumber, kView, kQuit, kContinue };

struct ClassifiedReply {
  ReplyKind kind = ReplyKind::kContinue;
  int32_t number = 0;  // for kNumber
};

// A whole-text integer (number_parse.h) is a number; otherwise the first character, capitalised,
// decides: "V" view, "Q" quit, anything else (an empty reply included) continue.
ClassifiedReply ClassifyReply(std::string_view reply);

// The listing line: "MAP" + number, blanks to column 10 (at least one), projection name, two blanks,
// resolution name, year in 6 columns, "/" month in 2, "/" day in 2, flags right-aligned in 4 (longer
// ones whole), two blanks, the name.
std::string FormatEntryLine(const MapEntry& entry);
void PrintEntryLine(const MapEntry& entry, platform::Console& console);

// Reviews the group (two or more members) until the answer is no longer exactly "V" or fewer than two
// members are left. Members the user drops are retired and taken out of *group, which on return
// holds the rest in their order. Returns true (quit) exactly when the answer ended as "Q". A number reply
// is compared with each member's map number at full value, so only 0..65535 can match.
bool ReviewGroup(DuplicateGroup* group, const MapCatalogue& catalogue, platform::Console& console,
                 const GroupViewer& viewer);

}  // namespace mapdupe

#endif  // MAPDUPE_REVIEW_H_
