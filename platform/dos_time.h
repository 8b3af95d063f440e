// The DOS packed date and time of a file: the date in the high 16 bits (bits 15-9 the year from
// 1980, 8-5 the month, 4-0 the day), the time in the low 16 (15-11 the hour, 10-5 the minute, 4-0
// the seconds halved). The one unpacking of it; packing is PackDosTime (files.h). Pure.
#ifndef PLATFORM_DOS_TIME_H_
#define PLATFORM_DOS_TIME_H_

#include <cstdint>

namespace platform {

struct DosDateTime {
  uint32_t year = 0, month = 0, day = 0;
  uint32_t hour = 0, minute = 0, second = 0;
};

constexpr DosDateTime UnpackDosTime(uint32_t packed) {
  const uint32_t date = packed >> 16, time = packed & 0xFFFF;
  return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
          time >> 11,         (time >> 5) & 0x3F, 2 * (time & 0x1F)};
}

}  // namespace platform

#endif  // PLATFORM_DOS_TIME_H_
