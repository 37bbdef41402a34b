// Numbers in the escape sequences the encoders write, without a stream or a
// temporary string per number.
#pragma once
#include <string>

inline void put_decimal(std::string& out, unsigned v) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(digits[--n]);
}
