// The names of the files the programs work on: maps MAPn.EGA, data files SOLn.DAT and their
// retirements .OLD and .001 to .999, in any letter case. Pure; relies on platform/files.h for
// capitals.
#ifndef MAPFILE_FILE_NAMES_H_
#define MAPFILE_FILE_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace mapfile {

// MAP or SOL, then anything, then .EGA, .DAT, .OLD or three digits, in any letter case: a name the
// programs read, keep or retire, which no other file of ours may take.
bool IsMapOrDataName(std::string_view name);

// The names of map and data file number n as the programs write and ask for them: "MAP" or "SOL",
// the number in decimal, ".EGA" or ".DAT", in capitals (as maps are written, so the exact spelling
// is the one on disk).
std::string MapFileName(uint32_t number);
std::string DataFileName(uint32_t number);

}  // namespace mapfile

#endif  // MAPFILE_FILE_NAMES_H_
