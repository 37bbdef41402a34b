// memberlist: the member-list intro in an SDL2 window.
#include "intro.h"

int main() { return intro_main(); }
