// Placeholder images until the generated ones land.
#include "screens.h"
// Defines the six images as 4000 zero bytes each; the header's extern declarations give these
// const arrays external linkage.
const unsigned char INTROSCREEN[INTROSCREEN_LENGTH] = {};
const unsigned char SELECTSCREEN[SELECTSCREEN_LENGTH] = {};
const unsigned char ARTSCREEN[ARTSCREEN_LENGTH] = {};
const unsigned char COURSCREEN[COURSCREEN_LENGTH] = {};
const unsigned char DISTSCREEN[DISTSCREEN_LENGTH] = {};
const unsigned char FINALSCREEN[FINALSCREEN_LENGTH] = {};
