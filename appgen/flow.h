// The whole run of the application generator, from the title screen to the
// closing screen or the farewell.
#pragma once

void APPGEN();

// The file each kind of application goes to, from 0 on; nullptr past the last.
const char* APPLICATION_FILE(int kind);
