// Where a caller's application file goes: a folder of its own under the
// folder the sysop named, never anywhere else.
#pragma once

#include "dropfile.h"

inline constexpr int FOLDER_MAX = 256;

// The caller's folder name: the user record number, or for a drop file
// without one the first and last names joined by '_', ASCII letters and
// digits kept and every other byte written as '-' and two hex digits, so
// that distinct names give distinct folders and none is a record number's.
// False when the names hold no letter or digit.
bool DOOR_FOLDER(const DROPFILE& drop, char name[FOLDER_MAX]);

// Makes dir/name the working folder, creating name (mode 0700) when
// missing; a link in its place is refused. False with errno set, and
// dir_failed when dir itself could not be opened.
bool DOOR_ENTER(const char* dir, const char* name, bool& dir_failed);
