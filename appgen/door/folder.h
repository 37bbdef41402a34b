// Where a caller's application file goes: a folder of its own under the
// folder the sysop named, never anywhere else.
#pragma once

#include "dropfile.h"

inline constexpr int FOLDER_MAX = 2 * DROP_TEXT + 2;

// The caller's folder name: the user record number, or for a drop file
// without one the first and last names joined by '_' and kept to ASCII
// letters, digits, '-' and '_'. False when nothing is left.
bool DOOR_FOLDER(const DROPFILE& drop, char name[FOLDER_MAX]);

// Makes dir/name the working folder, creating name (mode 0700) when
// missing; a link in its place is refused. False with errno set.
bool DOOR_ENTER(const char* dir, const char* name);
