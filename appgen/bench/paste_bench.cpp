// A paste of 1 MB into the terminal backend on a pty: the CPU the reading
// process spends taking every key through BACKEND_KEY, beside the floor of
// reading the same bytes with plain read() calls, and those reads with the
// key decoder over every byte; each in a process of its own on a fresh pty,
// fed as fast as the pty takes them.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"
#include "console.h"
#include "keys.h"

namespace {

constexpr size_t PASTE_BYTES = 1 << 20;
constexpr int TRIALS = 7;

// Lines of text with CR between them, as a terminal sends a pasted text.
std::string paste() {
  const std::string line = "The applicant pasted this line of text into the form, again and again.\r";
  std::string text;
  while (text.size() + line.size() <= PASTE_BYTES) text += line;
  text.append(PASTE_BYTES - text.size(), 'x');
  return text;
}

// The reading side, in the child on the pty's slave.
[[noreturn]] void read_keys(size_t keys) {
  static unsigned char cells[SCREEN_LENGTH];
  for (int cell = 0; cell < SCREEN_WIDTH * SCREEN_DEPTH; ++cell) {
    cells[cell * 2] = ' ';
    cells[cell * 2 + 1] = 0x07;
  }
  BACKEND_START();
  BACKEND_SHOW(cells, 1, 1);  // the first paint says the reader is ready
  for (size_t n = 0; n < keys; ++n) {
    const int key = BACKEND_KEY();
    if (key == KEY_END) BACKEND_EXIT(1);
  }
  BACKEND_EXIT(0);
}

[[noreturn]] void read_plain(size_t bytes, bool decode) {
  struct termios raw {};
  tcgetattr(0, &raw);
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  const ssize_t ready = write(1, "R", 1);
  (void)ready;
  static unsigned char buffer[65536];
  KEYDECODER decoder;
  DECODE_START(decoder, false);
  size_t keys = 0;
  for (size_t got = 0; got < bytes;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) _exit(1);
    got += static_cast<size_t>(n);
    int out[KEYS_PER_BYTE];
    for (ssize_t i = 0; decode && i < n; ++i) keys += static_cast<size_t>(DECODE_BYTE(decoder, buffer[i], out));
  }
  _exit(decode && keys != bytes ? 1 : 0);
}

enum class reader { backend, plain, decoded };

// CPU seconds of one reader taking the whole paste; negative when it failed.
double trial(reader how, const std::string& text) {
  struct winsize size {};
  size.ws_col = SCREEN_WIDTH;
  size.ws_row = SCREEN_DEPTH;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (how == reader::backend) read_keys(text.size());
    read_plain(text.size(), how == reader::decoded);
  }
  // Fed once the reader shows it is ready; what it writes is drained.
  size_t sent = 0;
  bool ready = false;
  bool ended = false;
  char drain[65536];
  while (!ended) {
    struct pollfd p {master, static_cast<short>(POLLIN | (ready && sent < text.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 10000) <= 0) break;
    if (p.revents & POLLIN) {
      const ssize_t n = read(master, drain, sizeof drain);
      if (n <= 0) ended = true;  // the reader has gone
      ready = ready || n > 0;
    } else if (p.revents & (POLLHUP | POLLERR)) {
      ended = true;
    }
    if (ready && sent < text.size() && (p.revents & POLLOUT)) {
      const ssize_t n = write(master, text.data() + sent, std::min<size_t>(65536, text.size() - sent));
      if (n > 0) sent += static_cast<size_t>(n);
    }
  }
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid) return -1;
  close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string text = paste();
  std::vector<double> keys;
  std::vector<double> plain;
  std::vector<double> decoded;
  for (int t = 0; t < TRIALS; ++t) {
    keys.push_back(trial(reader::backend, text));
    plain.push_back(trial(reader::plain, text));
    decoded.push_back(trial(reader::decoded, text));
    if (keys.back() < 0 || plain.back() < 0 || decoded.back() < 0) {
      std::fprintf(stderr, "appgen-paste-bench: a reader failed\n");
      return 1;
    }
  }
  const double k = median(keys);
  const double f = median(plain);
  const double d = median(decoded);
  std::printf("A 1 MB paste on a pty, CPU ms of the reading process, median of %d:\n", TRIALS);
  std::printf("  %-48s %8.1f\n", "every key through BACKEND_KEY", k * 1000);
  std::printf("  %-48s %8.1f\n", "plain read() of the same bytes (the floor)", f * 1000);
  std::printf("  %-48s %8.1f\n", "plain read() and the key decoder over each byte", d * 1000);
  std::printf("  %-48s %8.2fx\n", "keys beside the floor", f > 0 ? k / f : 0.0);
  std::printf("  %-48s %8.2fx\n", "keys beside reads and decoding", d > 0 ? k / d : 0.0);
  return 0;
}
