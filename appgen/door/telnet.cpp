// A telnet receiver's state machine (commands, options, subnegotiation).
// Nothing is answered: a host that hands over its socket has negotiated
// already, and a client that asks again gets the silence of a refusal.
#include "telnet.h"

enum { DATA, COMMAND, OPTION, SUB, SUB_IAC };
static const unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254, NAWS = 31;

void TELNET_START(TELNETIN& in) { in = TELNETIN{}; }

static void FINISH_SUB(TELNETIN& in) {
  if (in.SB_LENGTH >= 5 && in.SB_BYTES[0] == NAWS) {
    in.WIDTH = in.SB_BYTES[1] << 8 | in.SB_BYTES[2];
    in.HEIGHT = in.SB_BYTES[3] << 8 | in.SB_BYTES[4];
  }
}

bool TELNET_BYTE(TELNETIN& in, unsigned char byte, unsigned char& data) {
  switch (in.STATE) {
    case DATA:
      if (byte == IAC) {
        in.STATE = COMMAND;
        return false;
      }
      if (in.AFTER_CR && (byte == 0 || byte == '\n')) {
        in.AFTER_CR = false;
        return false;
      }
      in.AFTER_CR = byte == '\r';
      data = byte;
      return true;
    case COMMAND:
      in.STATE = DATA;
      if (byte == IAC) {
        in.AFTER_CR = false;
        data = IAC;
        return true;
      }
      if (byte >= WILL && byte <= DONT) in.STATE = OPTION;
      if (byte == SB) {
        in.STATE = SUB;
        in.SB_LENGTH = 0;
      }
      return false;  // NOP, GA, AYT and the like carry nothing for the keys
    case OPTION:
      in.STATE = DATA;
      return false;
    case SUB:
      if (byte == IAC)
        in.STATE = SUB_IAC;
      else if (in.SB_LENGTH < static_cast<int>(sizeof in.SB_BYTES))
        in.SB_BYTES[in.SB_LENGTH++] = byte;
      return false;
    default:  // SUB_IAC
      if (byte == IAC) {
        if (in.SB_LENGTH < static_cast<int>(sizeof in.SB_BYTES)) in.SB_BYTES[in.SB_LENGTH++] = IAC;
        in.STATE = SUB;
      } else {
        // SE ends it; anything else is a broken sender, taken as the end too.
        if (byte == SE) FINISH_SUB(in);
        in.STATE = DATA;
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
