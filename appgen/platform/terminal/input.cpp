// Keys from the terminal: raw bytes read in large reads, decoded into the
// key queue, the key wait that also watches the wake-ups of the signals, a
// lone Esc's timeout and, for a door, the caller's clocks.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "backend.h"
#include "caller.h"
#include "keys.h"
#include "tty.h"

static KEYDECODER DECODER;
int WAKE_PIPE[2] = {-1, -1};

// Keys read but not yet taken.
static const int QUEUE_SIZE = 1024;
static int QUEUE[QUEUE_SIZE];
static int QUEUE_HEAD, QUEUE_COUNT;
static bool INPUT_ENDED;
static long long ESC_DEADLINE = -1;  // when a lone Esc stops waiting, -1 none
// Keys that came together (a paste, a line typed ahead) are shown together:
// while more keys wait, a show waits for the last of them.
bool SHOW_PENDING;

// Bytes read but not yet decoded: a paste comes in large reads, and more
// that is waiting already is read without a poll, so a burst costs one poll.
static unsigned char INPUT[65536];
static int INPUT_AT, INPUT_END;
static bool READ_MORE;  // the last read had bytes: more may be waiting

// A descriptor of our own never takes the place of standard input, output
// or error, even when one of them was closed at start.
static int ABOVE_STANDARD(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

void TTY_INPUT_START() {
  DECODE_START(DECODER, MODE.RAW437);

  if (pipe2(WAKE_PIPE, O_NONBLOCK | O_CLOEXEC) == 0) {
    for (int& fd : WAKE_PIPE) fd = ABOVE_STANDARD(fd);
  }
  // A closed standard input is the end of input from the start.
  if (fcntl(IN, F_GETFD) < 0) INPUT_ENDED = true;
}

void TTY_WAKE() {
  const int saved_errno = errno;
  const char byte = 0;
  const ssize_t written = write(WAKE_PIPE[1], &byte, 1);  // when full, a wake-up is pending anyway
  (void)written;
  errno = saved_errno;
}

void TTY_DRAIN_WAKE() {
  char drain[64];
  while (read(WAKE_PIPE[0], drain, sizeof drain) > 0) {
  }
}

bool TTY_INPUT_WAITING() { return QUEUE_COUNT > 0 || INPUT_AT < INPUT_END; }

static void PUSH(const int* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (QUEUE_COUNT == QUEUE_SIZE) return;  // the buffer is full: the key is lost
    QUEUE[(QUEUE_HEAD + QUEUE_COUNT++) % QUEUE_SIZE] = keys[i];
  }
}

static int POP() {
  const int key = QUEUE[QUEUE_HEAD];
  QUEUE_HEAD = (QUEUE_HEAD + 1) % QUEUE_SIZE;
  --QUEUE_COUNT;
  return key;
}

// While the screen cannot be shown only a break or the end of input gets
// through; the keys before it are dropped, as a break drops them anyway.
static int TAKE_STOP_KEY() {
  for (int i = 0; i < QUEUE_COUNT; ++i) {
    const int key = QUEUE[(QUEUE_HEAD + i) % QUEUE_SIZE];
    if (key == KEY_BREAK || key == KEY_END) {
      QUEUE_HEAD = (QUEUE_HEAD + i + 1) % QUEUE_SIZE;
      QUEUE_COUNT -= i + 1;
      return key;
    }
  }
  return -1;
}

// Keys from the bytes read, as many as the queue takes (all of them while
// the screen cannot be shown, when only a stop key matters).
static void DECODE_INPUT(bool all) {
  int keys[KEYS_PER_BYTE];
  const int before = QUEUE_COUNT;
  while (INPUT_AT < INPUT_END && (all || QUEUE_COUNT + KEYS_PER_BYTE <= QUEUE_SIZE))
    PUSH(keys, DECODE_BYTE(DECODER, INPUT[INPUT_AT++], keys));
  if (DOOR_SESSION && QUEUE_COUNT > before) DOOR_KEYS_CAME();
}
static void READ_INPUT() {
  ssize_t got = read(IN, INPUT, sizeof INPUT);
  READ_MORE = got > 0;
  if (got > 0) {
    // A raw telnet stream: its commands taken out here, only the caller's data decoded.
    if (DOOR_SESSION && DOOR_LINK.TELNET) got = TELNET_RECEIVE(INPUT, static_cast<int>(got));
    INPUT_AT = 0;
    INPUT_END = static_cast<int>(got);
    ESC_DEADLINE = -1;  // a lone Esc among them waits from now
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input or the terminal went away.
    int keys[KEYS_PER_BYTE];
    CALLER_GONE = true;
    if (DOOR_SESSION && !END_REASON) END_REASON = "hang-up";
    PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
    INPUT_ENDED = true;
    const int end = KEY_END;
    PUSH(&end, 1);
  }
}

int BACKEND_KEY() {
  for (;;) {
    HANDLE_FLAGS();
    if (TTY_GOT_BREAK) {
      TTY_GOT_BREAK = 0;
      if (!END_REASON) END_REASON = TTY_GOT_HANGUP ? "hang-up" : "interrupt";
      return KEY_BREAK;
    }
    if (TOO_SMALL) {
      DECODE_INPUT(true);
      const int key = TAKE_STOP_KEY();
      if (key >= 0) return key;
    } else {
      if (QUEUE_COUNT == 0) DECODE_INPUT(false);
      if (QUEUE_COUNT > 0) {
        const int key = POP();
        if (key == KEY_BREAK && !END_REASON) END_REASON = "Ctrl-C";
        return key;
      }
    }
    if (INPUT_ENDED && QUEUE_COUNT == 0) return KEY_END;
    if (OUTPUT_LOST) {
      if (!END_REASON) END_REASON = "hang-up";
      return KEY_END;
    }
    int unread = 0;
    if (READ_MORE && !INPUT_ENDED && ioctl(IN, FIONREAD, &unread) == 0 && unread > 0) {
      READ_INPUT();
      continue;
    }
    READ_MORE = false;
    if (SHOW_PENDING) {
      SHOW_PENDING = false;
      SHOW_NOW();
    }

    struct pollfd fds[2] = {{IN, POLLIN, 0}, {WAKE_PIPE[0], POLLIN, 0}};
    const int waiting = INPUT_ENDED ? 1 : 2;  // after the end only signals matter
    struct pollfd* watch = INPUT_ENDED ? fds + 1 : fds;
    // A lone Esc waits ESC_TIMEOUT_MS from its arrival for the rest of a sequence.
    int timeout = -1;
    if (DECODE_WANTS_TIMEOUT(DECODER)) {
      if (ESC_DEADLINE < 0) ESC_DEADLINE = NOW_MS() + ESC_TIMEOUT_MS;
      const long long left = ESC_DEADLINE - NOW_MS();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    } else {
      ESC_DEADLINE = -1;
    }
    for (const int door_wait : {DOOR_WAIT_MS(), DOOR_TIMER_MS()})
      if (door_wait >= 0 && (timeout < 0 || door_wait < timeout)) timeout = door_wait;
    const int n = poll(watch, static_cast<nfds_t>(waiting), timeout);
    int keys[KEYS_PER_BYTE];
    if (DOOR_SESSION) DOOR_CLOCKS_TICK();
    if (n == 0 && DOOR_TIME_UP()) {
      QUEUE_COUNT = 0;
      INPUT_ENDED = true;
      const int end = KEY_END;
      PUSH(&end, 1);
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
      INPUT_ENDED = true;
      const int end = KEY_END;
      PUSH(&end, 1);
      continue;
    }
    if (n == 0) {
      // A door's timer may have ended the wait before a lone Esc's time.
      if (ESC_DEADLINE < 0 || NOW_MS() >= ESC_DEADLINE) PUSH(keys, DECODE_TIMEOUT(DECODER, keys));
      continue;
    }
    if (fds[1].revents) TTY_DRAIN_WAKE();
    if (!INPUT_ENDED && fds[0].revents) READ_INPUT();
  }
}
