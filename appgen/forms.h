// The three application forms. Each expects its screen image on display,
// asks its fields at their boxes and leaves the answers in the answer store.
#pragma once

#include <span>

#include "fields.h"

void ARTIST();
void COURIER();
void DISTSITE();

// Every field each form may ask, table by table: the screen-image tests hold
// each one against its box.
using FIELD_TABLES = std::span<const std::span<const FIELD>>;
extern const FIELD_TABLES ARTIST_TABLES, COURIER_TABLES, DISTSITE_TABLES;
