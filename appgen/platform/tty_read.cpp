// A terminal has nothing to do when a line read begins.
#include "backend.h"

void BACKEND_READ_START() {}
