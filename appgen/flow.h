// The whole run of the application generator, from the title screen to the
// closing screen or the farewell.
#pragma once

void APPGEN();
