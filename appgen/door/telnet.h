// The telnet protocol on a caller's raw socket: commands and option
// negotiation taken out of what arrives, byte FFh doubled in what goes out.
// Pure: the terminal backend reads and writes.
#pragma once

struct TELNETIN {
  int STATE;
  bool AFTER_CR;               // the last data byte was CR: a NUL or LF now is part of it
  int SB_LENGTH;               // subnegotiation bytes kept
  unsigned char SB_BYTES[16];  // the start of the last subnegotiation
  int WIDTH, HEIGHT;           // the window size last reported (NAWS), 0 unknown
};

void TELNET_START(TELNETIN& in);
// Feeds one received byte; true when it is a data byte for the caller's
// keys, then stored in data.
bool TELNET_BYTE(TELNETIN& in, unsigned char byte, unsigned char& data);
// The bytes to send for length bytes of output: each FFh doubled. out holds
// twice length; returns the count. Safe inside a signal handler.
int TELNET_ESCAPE(const char* bytes, int length, char* out);
