// Placeholder until the generated logo picture lands.
#include "intro.h"
const uint8_t logo_picture[FRAME_BYTES] = {};
