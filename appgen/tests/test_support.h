// What appgen's tests and benches share: the kinds of application as the
// tests expect them (written out here, apart from the program's own table),
// a file read whole, bytes turned into keys the way the terminal backend
// does it, and a process's state from /proc/PID/stat.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"
#include "screens.h"

struct EXPECTED_KIND {
  const char* choice;          // typed at the selection
  const unsigned char* image;  // the form's screen image
  const char* file;            // the application file
  const char* title;           // the file's first line
  int final_row;               // the cursor's row on the closing screen: below the last box
};

inline const EXPECTED_KIND EXPECTED_KINDS[] = {
    {"1", ARTSCREEN, "artist.app", "---------- KEP\xF9YR Artist Application", 25},
    {"2", COURSCREEN, "courier.app", "---------- KEP\xF9YR Courier Application", 24},
    {"3", DISTSCREEN, "distsite.app", "---------- KEP\xF9YR Distribution Site Application", 24},
};

// Every signal whose default action ends a process, but the break (SIGINT),
// SIGKILL and the two a write's error reports instead (SIGPIPE, SIGXFSZ).
inline std::vector<int> ENDING_SIGNALS() {
  return {SIGHUP,  SIGTERM, SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,      SIGVTALRM,    SIGPROF,  SIGXCPU,
          SIGIO,   SIGPWR,  SIGSTKFLT, SIGSYS,  SIGTRAP, SIGRTMIN,     SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX};
}

// A name for a signal in a test's trace.
inline std::string SIGNAL_NAME(int sig) {
  return std::to_string(sig) + " (" + strsignal(sig) + ")";
}

inline std::string READ_FILE(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Feeds bytes to the decoder, the keys they complete appended to keys.
inline void DECODE_FEED(KEYDECODER& decoder, std::string_view bytes, std::vector<int>& keys) {
  int out[KEYS_PER_BYTE];
  for (char ch : bytes) {
    const int n = DECODE_BYTE(decoder, static_cast<unsigned char>(ch), out);
    keys.insert(keys.end(), out, out + n);
  }
}

// A pause in the stream: the Esc timeout runs out where a lone Esc waits.
inline void DECODE_PAUSE(KEYDECODER& decoder, std::vector<int>& keys) {
  if (!DECODE_WANTS_TIMEOUT(decoder)) return;
  int out[KEYS_PER_BYTE];
  const int n = DECODE_TIMEOUT(decoder, out);
  keys.insert(keys.end(), out, out + n);
}

// The fields of /proc/PID/stat that tests and benches read.
struct PROC_STAT {
  char state = '?';
  pid_t parent = 0;
  long user_ticks = 0, system_ticks = 0;
};

// False when the process is gone, also when it goes between the open and
// the read: that read fails with ESRCH, which a file stream would throw.
inline bool READ_PROC_STAT(pid_t pid, PROC_STAT& stat) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char bytes[4096];
  const ssize_t n = read(fd, bytes, sizeof bytes);
  close(fd);
  if (n <= 0) return false;
  const std::string text(bytes, static_cast<size_t>(n));
  const size_t name_end = text.rfind(')');  // the name may hold blanks and brackets
  if (name_end == std::string::npos) return false;
  std::istringstream fields(text.substr(name_end + 2));
  std::string skip;
  fields >> stat.state >> stat.parent;
  for (int field = 5; field <= 13; ++field) fields >> skip;
  fields >> stat.user_ticks >> stat.system_ticks;
  return static_cast<bool>(fields);
}
