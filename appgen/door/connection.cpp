// The caller's connection: the host's terminal, or a socket the host shares
// with the door, a raw telnet stream or already decoded; the caller's rows
// as the terminal, telnet's window size or the cursor's position tells them;
// what the host's menu left unread discarded before the first paint.
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "caller.h"
#include "console.h"
#include "telnet.h"
#include "tty.h"

bool DOOR_SESSION;
bool CALLER_GONE;
DOORLINK DOOR_LINK;
const char* volatile END_REASON;
static TELNETIN TELNET_IN;

void BACKEND_DOOR(const DOORLINK& given) {
  DOOR_SESSION = true;
  DOOR_LINK = given;
  if (DOOR_LINK.FD >= 0) IN = OUT = DOOR_LINK.FD;
  TELNET_START(TELNET_IN);
}

// The caller's rows: all 25 of the screen are drawn on 25 or more, the top
// ones only on fewer (at least 2).
void DOOR_ROWS(int rows) {
  if (rows < 2) return;
  MODE.ROWS = rows;
  MODE.SHOWN_ROWS = rows < SCREEN_DEPTH ? rows : SCREEN_DEPTH;
}

static bool IS_SOCKET(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

// Feeds what came from the caller through the telnet receiver, the window
// size it reports taken as the caller's rows. Returns the data bytes' count.
int TELNET_RECEIVE(unsigned char* bytes, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    unsigned char byte = bytes[i];
    if (TELNET_BYTE(TELNET_IN, bytes[i], byte)) bytes[kept++] = byte;
  }
  if (TELNET_IN.HEIGHT > 0 && TELNET_IN.HEIGHT != MODE.ROWS) {
    DOOR_ROWS(TELNET_IN.HEIGHT);
    PAINT_FORGET(SHADOW);
    SHOW_PENDING = true;
  }
  return kept;
}

// What the host's menu left unread (the LF of the caller's CR LF, say) is
// not the caller's answer to the title: it goes before anything is drawn.
static void DOOR_DISCARD_WAITING() {
  if (isatty(IN)) {
    tcflush(IN, TCIFLUSH);
    return;
  }
  if (!IS_SOCKET(IN)) return;
  unsigned char bytes[512];
  for (;;) {
    const ssize_t got = recv(IN, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got <= 0) return;
    if (DOOR_LINK.TELNET) TELNET_RECEIVE(bytes, static_cast<int>(got));
  }
}

// A caller reached through a socket without telnet tells its rows only when
// asked: the cursor sent as far down as it goes, then where it stands.
// A terminal that does not answer within the wait keeps 25 rows.
static const int PROBE_WAIT_MS = 500;

static void DOOR_PROBE_ROWS() {
  static const char ASK[] = "\x1b[999;1H\x1b[6n";
  WRITE_RAW(ASK, sizeof ASK - 1);
  const long long deadline = NOW_MS() + PROBE_WAIT_MS;
  char reply[32];
  int length = 0;
  for (long long left = PROBE_WAIT_MS; left > 0 && !OUTPUT_LOST; left = deadline - NOW_MS()) {
    struct pollfd in {IN, POLLIN, 0};
    const int n = poll(&in, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (in.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
    char byte;
    const ssize_t got = read(IN, &byte, 1);
    if (got <= 0) {
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      return;
    }
    // ESC [ rows ; columns R, whatever came before it discarded.
    if (byte == '\x1b') length = 0;
    if (length < static_cast<int>(sizeof reply) - 1) reply[length++] = byte;
    if (byte == 'R' && length > 3 && reply[0] == '\x1b' && reply[1] == '[') {
      int rows = 0, at = 2;
      while (at < length && reply[at] >= '0' && reply[at] <= '9') rows = rows * 10 + (reply[at++] - '0');
      if (at < length && reply[at] == ';' && rows > 0) DOOR_ROWS(rows);
      return;
    }
  }
}

void DOOR_START() {
  OUT_SOCKET = IS_SOCKET(OUT);
  MODE.RAW437 = !DOOR_LINK.UTF8_OUT;
  MODE.COLOURS = COLOURS_BBS;
  MODE.ERASE_IN_COLOUR = true;
  MODE.ED2_ONLY = true;
  DOOR_ROWS(SCREEN_DEPTH);
  struct winsize size {};
  const bool terminal = isatty(IN);
  if (terminal && TERMINAL_SIZE(size) && size.ws_row > 0) DOOR_ROWS(size.ws_row);
  DOOR_START_CLOCKS();
  if (DOOR_LINK.TELNET) {
    // Character mode from the client, which a host may have asked for
    // already (asked again, it is harmless), and the window's size.
    static const char ASK[] = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfd\x1f";
    WRITE_RAW(ASK, sizeof ASK - 1);
  }
  DOOR_DISCARD_WAITING();
  if (!terminal && !DOOR_LINK.TELNET && IS_SOCKET(IN)) DOOR_PROBE_ROWS();
}
