// The picture an image encoder sent last: a picture that stands on view is
// not encoded and sent again.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

struct sent_picture {
  std::vector<uint8_t> frame;  // 64,000 palette indices once something is sent
  uint8_t levels[768] = {};
  bool valid = false;
};

inline void picture_forget(sent_picture& p) {
  p.frame.assign(64000, 0);
  p.valid = false;
}
inline bool picture_unchanged(const sent_picture& p, const uint8_t* frame, const uint8_t* levels) {
  return p.valid && std::memcmp(p.frame.data(), frame, 64000) == 0 && std::memcmp(p.levels, levels, sizeof p.levels) == 0;
}
inline void picture_sent(sent_picture& p, const uint8_t* frame, const uint8_t* levels) {
  std::memcpy(p.frame.data(), frame, 64000);
  std::memcpy(p.levels, levels, sizeof p.levels);
  p.valid = true;
}
