// A picture encoder on a thread of its own, so that a large picture never
// holds up the refresh: each refresh offers its picture, the thread encodes
// the newest one, and what it made is taken only while that picture is
// still the newest, so a late picture is dropped, never shown.
#pragma once
#include <cstdint>
#include <string>

// What the terminal needs to show the picture, from the one it shows.
using encode_procedure = void (*)(const uint8_t* frame, const uint8_t* levels, std::string& out);
// The terminal shows this picture now.
using shown_procedure = void (*)(const uint8_t* frame, const uint8_t* levels);

// Starts the thread (with the caller's signal mask); false when it cannot.
bool encoding_start(encode_procedure encode, shown_procedure shown);
void encoding_stop();
// Readable when a picture is ready, until encoding_wake_taken.
int encoding_ready_fd();
void encoding_wake_taken();
// The picture for refresh `frame_number`; the same picture as before only
// keeps it the newest (false).
bool encoding_offer(const uint8_t* frame, const uint8_t* levels, uint64_t frame_number);
// The newest picture's bytes, appended, and the number it was offered with;
// false while it is not ready. Taking it tells the encoder it is shown.
bool encoding_take(std::string& out, uint64_t& frame_number);
// Runs `change` with the thread idle (a new layout, say); the newest picture
// is encoded again afterwards.
void encoding_change(void (*change)());
