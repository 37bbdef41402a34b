// The three application forms. Each expects its screen image on display,
// asks its fields at their boxes and leaves the answers in the answer store.
#pragma once

void ARTIST();
void COURIER();
void DISTSITE();
