// A telnet receiver's state machine (commands, options, subnegotiation).
// Nothing is answered: a host that hands over its socket has negotiated
// already, and a client that asks again gets the silence of a refusal.
#include "telnet.h"

enum { DATA, COMMAND, OPTION, SUB, SUB_IAC };
static const unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254, NAWS = 31;

void TELNET_START(TELNETIN& in) { in = TELNETIN{}; }

static void FINISH_SUB(TELNETIN& in) {
  if (in.sb_length >= 5 && in.sb[0] == NAWS) {
    in.width = in.sb[1] << 8 | in.sb[2];
    in.height = in.sb[3] << 8 | in.sb[4];
  }
}

bool TELNET_BYTE(TELNETIN& in, unsigned char byte, unsigned char& data) {
  switch (in.state) {
    case DATA:
      if (byte == IAC) {
        in.state = COMMAND;
        return false;
      }
      if (in.after_cr && (byte == 0 || byte == '\n')) {
        in.after_cr = false;
        return false;
      }
      in.after_cr = byte == '\r';
      data = byte;
      return true;
    case COMMAND:
      in.state = DATA;
      if (byte == IAC) {
        in.after_cr = false;
        data = IAC;
        return true;
      }
      if (byte >= WILL && byte <= DONT) in.state = OPTION;
      if (byte == SB) {
        in.state = SUB;
        in.sb_length = 0;
      }
      return false;  // NOP, GA, AYT and the like carry nothing for the keys
    case OPTION:
      in.state = DATA;
      return false;
    case SUB:
      if (byte == IAC)
        in.state = SUB_IAC;
      else if (in.sb_length < static_cast<int>(sizeof in.sb))
        in.sb[in.sb_length++] = byte;
      return false;
    default:  // SUB_IAC
      if (byte == IAC) {
        if (in.sb_length < static_cast<int>(sizeof in.sb)) in.sb[in.sb_length++] = IAC;
        in.state = SUB;
      } else {
        // SE ends it; anything else is a broken sender, taken as the end too.
        if (byte == SE) FINISH_SUB(in);
        in.state = DATA;
      }
      return false;
  }
}

int TELNET_ESCAPE(const char* bytes, int length, char* out) {
  int n = 0;
  for (int i = 0; i < length; ++i) {
    out[n++] = bytes[i];
    if (static_cast<unsigned char>(bytes[i]) == IAC) out[n++] = bytes[i];
  }
  return n;
}
