// Placeholder until the generated member list lands.
#include "intro.h"
const char* const member_list[MEMBER_LINES] = {};
