// The interactive review; see review.h.
#include "mapdupe/review.h"

#include <cstdio>

#include "mapdupe/file_retirement.h"
#include "mapfile/file_names.h"
#include "mapfile/number_parse.h"
#include "mapfile/resolution.h"
#include "platform/ascii.h"
#include "platform/directory_lock.h"
#include "platform/dos_time.h"

namespace mapdupe {
namespace {

constexpr size_t kTextCapacity = 255;

std::string RightAligned(std::string_view text, size_t width) {
  // The comparison comes before the subtraction because sizes are unsigned: 6 characters in a
  // width of 4 would otherwise ask for a huge run of blanks.
  std::string aligned(text.size() >= width ? 0 : width - text.size(), ' ');
  return aligned.append(text);
}

}  // namespace

ClassifiedReply ClassifyReply(std::string_view reply) {
  // The number test goes first, so the letter is looked at only when the whole reply is not an
  // integer.
  if (const std::optional<int32_t> number = mapfile::ParseInteger(reply))
    return {ReplyKind::kNumber, *number};
  switch (platform::AnswerLetter(reply)) {
    case 'V':
      return {ReplyKind::kView, 0};
    case 'Q':
      return {ReplyKind::kQuit, 0};
    default:
      return {ReplyKind::kContinue, 0};
  }
}

std::string FormatEntryLine(const MapEntry& entry) {
  const std::string number = std::to_string(entry.map_number);
  const platform::DosDateTime date = platform::UnpackDosTime(entry.file_time);
  const std::string_view projection = mapfile::PaddedProjectionName(entry.projection);
  const std::string_view resolution = mapfile::PaddedResolutionName(entry.resolution);
  std::string line = mapfile::ShownMapNumber(number);
  // "MAP7" gets 5 blanks and "MAP12345" gets 1: both fill 9 columns, so the projection names line
  // up.
  line.append(number.size() < 5 ? 6 - number.size() : 1, ' ');
  line.append(projection);
  line.append("  ");
  line.append(resolution);
  // Padding is with blanks, not zeros: 7 March 1994 reads "1994/ 3/ 7" after two blanks.
  line += RightAligned(std::to_string(date.year), 6);
  line += '/';
  line += RightAligned(std::to_string(date.month), 2);
  line += '/';
  line += RightAligned(std::to_string(date.day), 2);
  line += RightAligned(entry.flags, 4);
  line += "  ";
  line += entry.map_name;
  return line;
}

void PrintEntryLine(const MapEntry& entry, platform::Console& console) {
  console.WriteLine(FormatEntryLine(entry));
}

bool ReviewGroup(DuplicateGroup* group, const MapCatalogue& catalogue, platform::Console& console,
                 const GroupViewer& viewer) {
  // Starting as "V" makes the loop list the group before anything was asked.
  std::string answer = "V";
  while (answer == "V" && group->size() >= 2) {
    console.EndLine();
    for (const size_t index : *group) PrintEntryLine(catalogue.entry(index), console);
    console.Write(kReviewPrompt);
    answer = console.ReadLine(kTextCapacity);
    const ClassifiedReply reply = ClassifyReply(answer);
    switch (reply.kind) {
      // Without a matching member the digits stay in answer, which ends the loop and returns
      // false, just as continuing does.
      case ReplyKind::kNumber: {
        size_t p = 0;
        while (p < group->size()) {
          const MapEntry& entry = catalogue.entry((*group)[p]);
          // Both sides are compared wide: 65543 cut to 16 bits would match map 7.
          if (static_cast<int64_t>(entry.map_number) != reply.number) {
            ++p;
            continue;
          }
          console.Write("Delete MAP");
          console.Write(std::to_string(reply.number));
          console.Write(" - YES/NO - ");
          answer = console.ReadLine(kTextCapacity);
          // A refusal stays in answer, so unless a later match asks again it steers the loop: "NO"
          // leaves the group, exactly "V" lists it again, exactly "Q" quits.
          if (platform::AnswerLetter(answer) != 'Y') {
            ++p;
            continue;
          }
          {
            // A map and its data file are retired as one change of the directory; the lock is not held
            // across the questions, which wait for the user.
            const platform::DirectoryLock lock(".");
            // Retired before it is erased, so an exception here leaves the member in the group.
            RetireCataloguedMap(entry, console);
          }
          group->erase(group->begin() + static_cast<std::ptrdiff_t>(p));
          // Replaces the "YES" so that the loop can go on: with two of three members left they are
          // listed again, with one left the size test ends it.
          answer.assign(1, group->empty() ? 'C' : 'V');
          // The member that moved up into position p is examined next.
        }
        break;
      }
      case ReplyKind::kView:
        viewer(*group);
        // The loop tests for exactly "V", so a reply such as "v" or "view" is normalised.
        answer.assign(1, 'V');
        break;
      case ReplyKind::kQuit:
        answer.assign(1, 'Q');
        break;
      // The raw reply can stay: "V" or "Q" would have been classified above, so the loop ends and
      // the result is false.
      case ReplyKind::kContinue:
        break;
    }
  }
  return answer == "Q";
}

}  // namespace mapdupe
