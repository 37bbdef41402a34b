// Placeholder until the generated font lands.
#include "intro.h"
const uint8_t font[4080] = {};
