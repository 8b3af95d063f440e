// The names of the files the programs work on: maps MAPn.EGA, data files SOLn.DAT and their
// retirements .OLD and .001 to .999, in any letter case. Pure; relies on platform/files.h for
// capitals.
#ifndef MAPFILE_FILE_NAMES_H_
#define MAPFILE_FILE_NAMES_H_

#include <string_view>

namespace mapfile {

// MAP or SOL, then anything, then .EGA, .DAT, .OLD or three digits, in any letter case: a name the
// programs read, keep or retire, which no other file of ours may take.
bool IsMapOrDataName(std::string_view name);

}  // namespace mapfile

#endif  // MAPFILE_FILE_NAMES_H_
