// appgen as a door behind real parts: Debian's telnet daemon running it for
// a real telnet client on a pty; a host of our own that negotiates and hands
// over the caller's socket; a host pty of 80x24 in a UTF-8 locale; the
// caller's time and the idle limit running out.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "artist_run.h"
#include "cp437.h"
#include "form_scripts.h"
#include "pty_harness.h"
#include "screens.h"
#include "test_support.h"

namespace {

const char* const TELNETD = "/usr/sbin/telnetd";
const char* const TELNET = "/usr/bin/inetutils-telnet";

std::string temp_dir() {
  char dir[] = "/tmp/appgen-door-e2e-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

// DOOR32.SYS for caller 42 on node 3.
void write_door32(const std::string& dir, int comm_type, int handle, int minutes) {
  const std::string text = std::to_string(comm_type) + "\n" + std::to_string(handle) +
                           "\n38400\nExample BBS\n42\nJane Example\nPixel\n50\n" + std::to_string(minutes) + "\n1\n3\n";
  FILE* f = std::fopen((dir + "/DOOR32.SYS").c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The processes working in folder: the door and whatever it left behind.
std::vector<pid_t> processes_in(const std::string& folder) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    char cwd[4096];
    const ssize_t n = readlink(("/proc/" + std::string(entry->d_name) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) continue;
    cwd[n] = 0;
    PROC_STAT stat;
    if (folder == cwd && READ_PROC_STAT(pid, stat) && stat.state != 'Z') found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Within the second a hang-up is given, nothing is left running there.
::testing::AssertionResult nothing_left(const std::string& folder, int within_ms = 2000) {
  const long long deadline = now_ms() + within_ms;
  std::vector<pid_t> left;
  while (!(left = processes_in(folder)).empty() && now_ms() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (left.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << left.size() << " process(es) still in " << folder << ", first " << left[0];
}

bool wait_child(pid_t pid, int& status, int within_ms) {
  const long long deadline = now_ms() + within_ms;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    if (now_ms() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int listen_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// As inetd does for one connection: the next caller on listener becomes the
// program's standard input, output and error.
pid_t launch_on_accept(int listener, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int caller = accept(listener, nullptr, nullptr);
  if (caller < 0) _exit(126);
  for (int fd = 0; fd <= 2; ++fd) dup2(caller, fd);
  close(caller);
  close(listener);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  execv(argv[0], const_cast<char* const*>(argv.data()));
  _exit(127);
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream text(READ_FILE(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

testing::AssertionResult title_shown(const TERMVIEW& v) { return SHOWN_AT(v, INTROSCREEN, {}, 21, 12); }
const char* const PROMPT = "Press a key to return to the board.";
// The closing screen as a door leaves it, waiting for the caller's key.
testing::AssertionResult closing_shown(const TERMVIEW& v) { return SHOWN_AT(v, FINALSCREEN, {{1, 25, PROMPT}}, 36, 25); }
testing::AssertionResult selection_shown(const TERMVIEW& v) { return SHOWN_AT(v, SELECTSCREEN, {}, 45, 20); }

}  // namespace

// ---- Debian's telnet daemon runs the door; its telnet client is the caller ----

struct TelnetDoor : ::testing::Test {
  std::string dir;
  pid_t daemon = -1;
  PTYRUN client;

  void SetUp() override {
    if (access(TELNETD, X_OK) != 0 || access(TELNET, X_OK) != 0) GTEST_SKIP() << "inetutils-telnetd or -telnet missing";
    if (geteuid() != 0) GTEST_SKIP() << "telnetd runs its programs as root only";
    dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    write_door32(dir, 0, -1, 60);
  }

  // The daemon, started as inetd would for one connection, and the client connected.
  void connect() {
    int port = 0;
    const int listener = listen_loopback(port);
    ASSERT_GE(listener, 0);
    const std::string door = std::string(APPGEN_PATH) + " --door " + dir + "/DOOR32.SYS --dir " + dir + " --log " +
                             dir + "/log";
    daemon = launch_on_accept(listener, {TELNETD, "-h", "-E", door});
    ASSERT_GE(daemon, 0);
    close(listener);
    PTYSTART start;
    start.program = TELNET;
    start.args = {"-8", "-E", "127.0.0.1", std::to_string(port)};
    start.dir = dir;
    start.cp437 = true;
    ASSERT_TRUE(PTY_START(client, start));
  }

  // The client closed as a caller drops the line: the daemon and the door
  // end, the door logs its end.
  void hang_up() {
    PTY_STOP(client);
    int status = 0;
    EXPECT_TRUE(wait_child(daemon, status, 5000)) << "telnetd still running";
    daemon = -1;
    EXPECT_TRUE(nothing_left(dir + "/42"));
  }

  std::string folder() const { return dir + "/42"; }

  void TearDown() override {
    PTY_STOP(client);
    if (daemon > 0) {
      kill(daemon, SIGKILL);
      waitpid(daemon, nullptr, 0);
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

TEST_F(TelnetDoor, TitleInCodePage437AndTheArtistFileByteForByte) {
  connect();
  ASSERT_TRUE(PTY_WAIT_UNTIL(client, title_shown));
  // The blocks went out as code page 437 bytes, none as UTF-8.
  EXPECT_NE(client.output.find('\xDB'), std::string::npos);
  EXPECT_EQ(client.output.find("\xE2\x96\x88"), std::string::npos);
  PTY_SEND(client, " ");
  ASSERT_TRUE(PTY_WAIT_UNTIL(client, selection_shown));
  PTY_SEND(client, "1\r");
  for (const STEP& step : ARTIST_STEPS) {
    SCOPED_TRACE(step.typed);
    ASSERT_TRUE(PTY_WAIT_CURSOR(client, step.column, step.row));
    PTY_SEND(client, step.typed + "\r");
  }
  // The closing screen stands until a key; then the door ends and so does
  // the daemon's session.
  ASSERT_TRUE(PTY_WAIT_UNTIL(client, closing_shown));
  int status = 0;
  EXPECT_FALSE(wait_child(daemon, status, 500)) << "the door did not wait for a key";
  PTY_SEND(client, "x");
  EXPECT_TRUE(wait_child(daemon, status, 5000)) << "telnetd still running";
  daemon = -1;
  ASSERT_TRUE(PTY_WAIT_EXIT(client));
  // What the caller saw before the client's own last words.
  const size_t closed = client.output.find("Connection closed");
  ASSERT_NE(closed, std::string::npos);
  TERMVIEW seen;
  VIEW_OPEN(seen, 80, 25);
  const std::string shown = CP437_TO_UTF8(client.output.data(), closed);
  VIEW_FEED(seen, shown.data(), shown.size());
  EXPECT_TRUE(SHOWS(seen, FINALSCREEN, {{1, 25, PROMPT}}));
  VIEW_CLOSE(seen);
  EXPECT_TRUE(nothing_left(folder()));
  EXPECT_EQ(READ_FILE(folder() + "/artist.app"), ARTIST_FILE);
  const std::vector<std::string> log = lines_of(dir + "/log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(ends_with(log[0], " appgen: node 3, user 42, alias Pixel: started")) << log[0];
  EXPECT_TRUE(ends_with(log[1], ": ended with status 0 (finished), wrote " + dir + "/42/artist.app")) << log[1];
}

// The file is in place before the closing screen is drawn: a hang-up as it
// appears leaves the whole file.
TEST_F(TelnetDoor, HangingUpOnTheClosingScreenKeepsTheWholeFile) {
  connect();
  ASSERT_TRUE(PTY_WAIT_UNTIL(client, title_shown));
  PTY_SEND(client, " ");
  ASSERT_TRUE(PTY_WAIT_UNTIL(client, selection_shown));
  PTY_SEND(client, "1\r");
  for (const STEP& step : ARTIST_STEPS) {
    ASSERT_TRUE(PTY_WAIT_CURSOR(client, step.column, step.row));
    PTY_SEND(client, step.typed + "\r");
  }
  const std::string file = folder() + "/artist.app";
  const long long deadline = now_ms() + 5000;
  while (access(file.c_str(), F_OK) != 0 && now_ms() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hang_up();
  EXPECT_EQ(READ_FILE(file), ARTIST_FILE);
  const std::vector<std::string> log = lines_of(dir + "/log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find(", wrote " + file), std::string::npos) << log[1];
}

TEST_F(TelnetDoor, HangingUpAtTheTitleOrMidFormLeavesNoFile) {
  for (const size_t answered : {size_t{0}, size_t{5}}) {
    SCOPED_TRACE(answered ? "mid-form" : "at the title");
    connect();
    ASSERT_TRUE(PTY_WAIT_UNTIL(client, title_shown));
    if (answered) {
      PTY_SEND(client, " ");
      ASSERT_TRUE(PTY_WAIT_UNTIL(client, selection_shown));
      PTY_SEND(client, "1\r");
      for (size_t i = 0; i < answered; ++i) {
        ASSERT_TRUE(PTY_WAIT_CURSOR(client, ARTIST_STEPS[i].column, ARTIST_STEPS[i].row));
        PTY_SEND(client, ARTIST_STEPS[i].typed + "\r");
      }
      ASSERT_TRUE(PTY_WAIT_CURSOR(client, ARTIST_STEPS[answered].column, ARTIST_STEPS[answered].row));
    }
    hang_up();
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
    const std::vector<std::string> log = lines_of(dir + "/log");
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(ends_with(log.back(), ": ended with status 255 (hang-up), no file written")) << log.back();
    client = PTYRUN{};
  }
}

// ---- a host of our own hands over the caller's socket ----

namespace {

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa", SE = "\xf0";
const std::string OPT_ECHO = "\x01", OPT_SGA = "\x03", OPT_TTYPE = "\x18", OPT_NAWS = "\x1f";

// What a caller's telnet client answers a host, and tells of its window.
std::string client_negotiation(int rows) {
  return IAC + DO + OPT_ECHO + IAC + DO + OPT_SGA + IAC + WILL + OPT_NAWS + IAC + SB + OPT_NAWS + std::string(1, '\0') + "\x50" +
         std::string(1, '\0') + static_cast<char>(rows) + IAC + SE + IAC + WILL + OPT_TTYPE + IAC + SB + OPT_TTYPE +
         std::string(1, '\0') + "ANSI" + IAC + SE + IAC + WONT + "\x22" + IAC + DONT + "\x05";
}

const std::string HOST_NEGOTIATION = IAC + WILL + OPT_ECHO + IAC + WILL + OPT_SGA + IAC + DO + OPT_NAWS + IAC + DO + OPT_TTYPE;

struct SOCKETDOOR {
  pid_t pid = -1;
  int caller = -1;  // the client's end
  std::string raw;  // every byte the client received
  TERMVIEW view;
  size_t fed = 0;   // where in raw the part not yet shown begins
  bool telnet;      // the door's stream is telnet; else only the host's own negotiation is
  size_t read_limit = 4096;  // the most the caller takes in one read
  int read_pause_ms = 0;     // and how long it then takes to read again
};

// Telnet commands out of what the client got (an independent reading: the
// host's 3-byte negotiations and doubled FFh are all the door's stream holds).
std::string telnet_data(const std::string& raw, size_t& at) {
  std::string data;
  while (at < raw.size()) {
    const unsigned char b = static_cast<unsigned char>(raw[at]);
    if (b != 0xFF) {
      data += raw[at++];
      continue;
    }
    if (at + 1 >= raw.size()) break;
    if (static_cast<unsigned char>(raw[at + 1]) == 0xFF) {
      data += '\xff';
      at += 2;
    } else {
      if (at + 2 >= raw.size()) break;
      at += 3;
    }
  }
  return data;
}

void pump(SOCKETDOOR& door, int wait_ms) {
  struct pollfd fd {door.caller, POLLIN, 0};
  if (poll(&fd, 1, wait_ms) <= 0) return;
  char bytes[4096];
  const ssize_t n = recv(door.caller, bytes, std::min(sizeof bytes, door.read_limit), MSG_DONTWAIT);
  if (n <= 0) return;
  if (door.read_pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(door.read_pause_ms));
  door.raw.append(bytes, static_cast<size_t>(n));
  std::string data;
  if (door.telnet) {
    data = telnet_data(door.raw, door.fed);
  } else {
    const size_t host_part = HOST_NEGOTIATION.size();
    if (door.fed < host_part && door.raw.size() >= host_part) door.fed = host_part;
    if (door.fed >= host_part) data = door.raw.substr(door.fed);
    door.fed += data.size();
  }
  const std::string shown = CP437_TO_UTF8(data.data(), data.size());
  VIEW_FEED(door.view, shown.data(), shown.size());
}

bool wait_view(SOCKETDOOR& door, const std::function<bool(const TERMVIEW&)>& condition, int timeout_ms = 5000) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    pump(door, 0);
    if (condition(door.view)) return true;
    if (now_ms() > deadline) return false;
    pump(door, 20);
  }
}

// The same for a condition that says what is missing: on timeout, its last word.
testing::AssertionResult wait_until(SOCKETDOOR& door,
                                    const std::function<testing::AssertionResult(const TERMVIEW&)>& condition,
                                    int timeout_ms = 5000) {
  testing::AssertionResult last = testing::AssertionFailure();
  if (wait_view(door, [&](const TERMVIEW& v) { return static_cast<bool>(last = condition(v)); }, timeout_ms))
    return testing::AssertionSuccess();
  return last;
}

void send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// How a host hands the socket over: a non-blocking one (the flag is the
// host's, shared with the door) with small buffers, as on a slow line.
struct HOSTING {
  bool nonblocking = false;
  bool small_buffers = false;  // as a non-blocking socket always has here
  int rows = 25;  // of the caller's terminal, which answers where its cursor is
  std::vector<std::string> args;  // more for the door's command line
};

// Listens, negotiates as a host does, writes DOOR32.SYS with the accepted
// socket's number and runs the door with it open, standard input and output
// on /dev/null and standard error into dir/stderr.
void host(SOCKETDOOR& door, const std::string& dir, bool telnet, const HOSTING& hosting = {}) {
  int port = 0;
  const int listener = listen_loopback(port);
  ASSERT_GE(listener, 0);
  door.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const int small = 2048;  // before the connection, so the window it offers is small too
  const bool small_buffers = hosting.nonblocking || hosting.small_buffers;
  if (small_buffers) setsockopt(door.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(connect(door.caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int accepted = accept(listener, nullptr, nullptr);  // not close-on-exec: the door inherits it
  ASSERT_GE(accepted, 0);
  close(listener);
  if (small_buffers) setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  if (hosting.nonblocking) fcntl(accepted, F_SETFL, fcntl(accepted, F_GETFL) | O_NONBLOCK);
  send_all(accepted, HOST_NEGOTIATION);
  door.telnet = telnet;
  write_door32(dir, 2, accepted, 60);
  door.pid = fork();
  ASSERT_GE(door.pid, 0);
  if (door.pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int err = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<const char*> argv = {APPGEN_PATH, "--door", "DOOR32.SYS"};
    if (telnet) argv.push_back("--telnet");
    for (const std::string& arg : hosting.args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(APPGEN_PATH, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(accepted);
  VIEW_OPEN(door.view, 80, hosting.rows);
  door.view.reply_fd = door.caller;
}

}  // namespace

struct SocketDoor : ::testing::Test {
  std::string dir = temp_dir();
  SOCKETDOOR door;
  void TearDown() override {
    if (door.pid > 0) {
      kill(door.pid, SIGKILL);
      waitpid(door.pid, nullptr, 0);
    }
    if (door.caller >= 0) close(door.caller);
    VIEW_CLOSE(door.view);
    std::filesystem::remove_all(dir);
  }
  // The caller drops the line: the door ends within a second as a break.
  void hang_up() {
    close(door.caller);
    door.caller = -1;
    int status = 0;
    ASSERT_TRUE(wait_child(door.pid, status, 1000));
    door.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    EXPECT_TRUE(nothing_left(dir + "/42"));
  }
};

TEST_F(SocketDoor, TelnetNegotiationAtEveryPromptIsTakenOut) {
  host(door, dir, true);
  ASSERT_TRUE(wait_until(door, title_shown));
  // The client's answers to the host arrive at the title: they are no key.
  send_all(door.caller, client_negotiation(25));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pump(door, 0);
  EXPECT_TRUE(title_shown(door.view));
  send_all(door.caller, IAC + SB + OPT_NAWS + std::string(1, '\0') + "\x50" + std::string(1, '\0') + "\x19" + IAC + SE +
                            " ");
  ASSERT_TRUE(wait_until(door, selection_shown));
  send_all(door.caller, IAC + DO + OPT_SGA + "1" + IAC + WILL + OPT_NAWS + "\r" + std::string(1, '\0'));
  const char* const enters[] = {"\r\n", "\r\0"};
  int step_number = 0;
  for (const STEP& step : ARTIST_STEPS) {
    SCOPED_TRACE(step.typed);
    ASSERT_TRUE(wait_view(door, [&](const TERMVIEW& v) { return CURSOR_AT(v, step.column, step.row); }));
    if (step_number == 0) {
      // FFh typed (sent doubled, as telnet must) is echoed doubled; then rubbed out.
      const size_t before = door.raw.size();
      send_all(door.caller, IAC + IAC);
      ASSERT_TRUE(wait_view(door, [&](const TERMVIEW& v) { return CURSOR_AT(v, step.column + 1, step.row); }));
      EXPECT_NE(door.raw.find("\xff\xff", before), std::string::npos);
      send_all(door.caller, "\b");
      ASSERT_TRUE(wait_view(door, [&](const TERMVIEW& v) { return CURSOR_AT(v, step.column, step.row); }));
    }
    const char* enter = enters[step_number++ % 2];
    send_all(door.caller, IAC + DO + OPT_ECHO + step.typed + IAC + SB + OPT_NAWS + std::string(1, '\0') + "\x50" +
                              std::string(1, '\0') + "\x19" + IAC + SE + std::string(enter, 2));
  }
  ASSERT_TRUE(wait_until(door, closing_shown)) << [&] {
    std::string t;
    for (int r = 1; r <= 25; ++r) t += VIEW_TEXT(door.view, 1, r, 80) + "\n";
    int c, r;
    VIEW_CURSOR(door.view, c, r);
    return t + std::to_string(c) + "," + std::to_string(r);
  }();
  // Negotiation is no key: only the space ends the wait.
  send_all(door.caller, IAC + DO + OPT_SGA + IAC + SB + OPT_NAWS + std::string(1, '\0') + "\x50" + std::string(1, '\0') +
                            "\x19" + IAC + SE);
  int status = 0;
  EXPECT_FALSE(wait_child(door.pid, status, 300));
  send_all(door.caller, " ");
  ASSERT_TRUE(wait_child(door.pid, status, 5000));
  door.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(READ_FILE(dir + "/42/artist.app"), ARTIST_FILE);
  EXPECT_TRUE(nothing_left(dir + "/42"));
  // Standard error is a file here, neither the caller nor a terminal: the host's log.
  const std::vector<std::string> log = lines_of(dir + "/stderr");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(ends_with(log[0], "appgen: node 3, user 42, alias Pixel: started")) << log[0];
  EXPECT_TRUE(ends_with(log[1], ": ended with status 0 (finished), wrote ./42/artist.app")) << log[1];
}

TEST_F(SocketDoor, DecodedSocketTakesBytesAsKeys) {
  host(door, dir, false);
  ASSERT_TRUE(wait_until(door, title_shown));
  send_all(door.caller, " ");
  ASSERT_TRUE(wait_until(door, selection_shown));
  send_all(door.caller, "1\r\n");  // CR LF: one Enter
  ASSERT_TRUE(wait_until(door, [](const TERMVIEW& v) { return SHOWN_AT(v, ARTSCREEN, {}, 11, 4); }));
  const size_t before = door.raw.size();
  send_all(door.caller, "\xff");
  ASSERT_TRUE(wait_view(door, [](const TERMVIEW& v) { return CURSOR_AT(v, 12, 4); }));
  EXPECT_NE(door.raw.find('\xff', before), std::string::npos);
  EXPECT_EQ(door.raw.find("\xff\xff", before), std::string::npos);  // no telnet: sent as it is
  send_all(door.caller, "\bPixel Test\r\n");
  ASSERT_TRUE(wait_view(door, [](const TERMVIEW& v) { return CURSOR_AT(v, 14, 5); }));
  hang_up();
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/42"));
  const std::vector<std::string> log = lines_of(dir + "/stderr");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(ends_with(log[1], ": ended with status 255 (hang-up), no file written")) << log[1];
}

// ---- the host's pty, whatever it says ----

struct DoorOnAPty : ::testing::Test {
  std::string dir = temp_dir();
  PTYRUN run;
  void start(int rows, const std::vector<std::string>& more = {}, const std::vector<std::string>& env = {},
             int comm_type = 0, int minutes = 1, bool cp437 = true) {
    write_door32(dir, comm_type, -1, minutes);
    PTYSTART start;
    start.program = APPGEN_PATH;
    start.args = {"--door", dir + "/DOOR32.SYS", "--dir", dir};
    start.args.insert(start.args.end(), more.begin(), more.end());
    start.dir = dir;
    start.rows = rows;
    start.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    start.env.insert(start.env.end(), env.begin(), env.end());
    start.cp437 = cp437;
    ASSERT_TRUE(PTY_START(run, start));
    VIEW_RESIZE(run.view, 80, 25);  // the caller's screen, whatever the host's pty says
  }
  void expect_break_end() {
    ASSERT_TRUE(PTY_WAIT_EXIT(run, 5000));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 255) << run.status;
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/42"));
    // Standard error is the caller's screen here: no log line went there.
    EXPECT_EQ(run.output.find("appgen:"), std::string::npos);
  }
  void TearDown() override {
    PTY_STOP(run);
    std::filesystem::remove_all(dir);
  }
};

// The drop file as ENiGMA writes it: comm type 2 with no socket (handle -1)
// and 546 minutes; the door is then the pty's. Its 24 rows get the title's
// top 24 rows (the 25th is blank), nothing asked of the host's terminal.
TEST_F(DoorOnAPty, A80x24PtyInAUtf8LocaleGetsTheTitleInCodePage437) {
  start(24, {}, {}, 2, 546);
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
  EXPECT_EQ(run.output.find("enlarge"), std::string::npos);
  EXPECT_EQ(run.output.find("\x1b[8;25;80t"), std::string::npos);  // no size asked of the host's terminal
  EXPECT_EQ(run.output.find("\xE2\x96"), std::string::npos);
  PTY_SEND(run, "\x03");
  expect_break_end();
}

// --utf8 for hosts that convert nothing: the same title in UTF-8.
TEST_F(DoorOnAPty, Utf8OnRequest) {
  start(24, {"--utf8"}, {}, 0, 60, false);
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
  EXPECT_NE(run.output.find("\xE2\x96\x88"), std::string::npos);
  PTY_SEND(run, "\x03");
  expect_break_end();
}

TEST_F(DoorOnAPty, TimeLeftAndIdleRunOutWithANotice) {
  const struct {
    const char* what;
    std::vector<std::string> args, env;
    const char* notice;
  } cases[] = {
      {"idle", {"--idle", "1"}, {}, "No key for too long: the application is closed unsent."},
      // One minute left, on a clock where a minute lasts a second.
      {"time left", {}, {"APPGEN_TEST_MINUTE_SECONDS=1"}, "Your time on the board is up: the application is closed unsent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(25, c.args, c.env);
    ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
    PTY_SEND(run, " ");
    ASSERT_TRUE(PTY_WAIT_UNTIL(run, selection_shown));
    PTY_SEND(run, "1\r");
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, 11, 4));
    PTY_SEND(run, "Pix");
    const std::string notice = c.notice;
    EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 25, notice, 5000));
    // The notice stands until the caller's key.
    EXPECT_FALSE(PTY_WAIT_EXIT(run, 300));
    PTY_SEND(run, " ");
    expect_break_end();
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// A paste reaches the door as one read: its echo goes back as one write,
// not a write (and a packet on the caller's line) per key.
TEST_F(DoorOnAPty, KeysThatArriveTogetherAreEchoedInOneWrite) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace missing";
  write_door32(dir, 0, -1, 60);
  const std::string trace = dir + "/trace";
  PTYSTART start;
  start.program = "/usr/bin/strace";
  start.args = {"-o", trace, "-e", "trace=write", "-e", "signal=none", APPGEN_PATH, "--door", dir + "/DOOR32.SYS",
                "--dir", dir};
  start.dir = dir;
  start.cp437 = true;
  ASSERT_TRUE(PTY_START(run, start));
  if (!PTY_WAIT_UNTIL(run, title_shown)) GTEST_SKIP() << "appgen does not run under strace here";
  PTY_SEND(run, " ");
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, selection_shown));
  PTY_SEND(run, "1\r");
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 11, 4));
  const size_t before = READ_FILE(trace).size();
  PTY_SEND(run, "Pixel Test");
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 11, 4, "Pixel Test"));
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 21, 4));
  const std::string after = READ_FILE(trace).substr(before);
  size_t writes = 0;
  for (size_t at = after.find("write(1,"); at != std::string::npos; at = after.find("write(1,", at + 1)) ++writes;
  EXPECT_EQ(writes, 1u) << after;
  PTY_SEND(run, "\x03");
  ASSERT_TRUE(PTY_WAIT_EXIT(run, 5000));
}

// A host built on non-blocking I/O hands over its socket as it is: a caller
// who reads 2 KB at a time still gets every byte of every screen.
TEST_F(SocketDoor, ANonBlockingSocketWithASlowReaderGetsEveryByte) {
  HOSTING hosting;
  hosting.nonblocking = true;
  host(door, dir, false, hosting);
  door.read_limit = 2048;
  door.read_pause_ms = 10;
  // Nothing read at first: the title fills the buffers on the way.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(wait_until(door, title_shown));
  send_all(door.caller, " ");
  ASSERT_TRUE(wait_until(door, selection_shown));
  send_all(door.caller, "1\r");
  std::vector<OVER> typed;
  for (const STEP& step : ARTIST_STEPS) {
    SCOPED_TRACE(step.typed);
    ASSERT_TRUE(wait_until(door, [&](const TERMVIEW& v) { return SHOWN_AT(v, ARTSCREEN, typed, step.column, step.row); }));
    send_all(door.caller, step.typed + "\r");
    if (!step.typed.empty()) typed.push_back({step.column, step.row, step.typed});
  }
  ASSERT_TRUE(wait_until(door, closing_shown));
  send_all(door.caller, " ");
  int status = 0;
  ASSERT_TRUE(wait_child(door.pid, status, 5000));
  door.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(READ_FILE(dir + "/42/artist.app"), ARTIST_FILE);
}

// A caller whose connection stops taking bytes (its program hung, the line
// stuck) holds the door no longer than the idle clock, whether the host's
// socket is non-blocking or not; the log says why it ended.
TEST_F(SocketDoor, OutputThatStallsEndsTheDoorAtTheIdleTime) {
  for (const bool nonblocking : {true, false}) {
    SCOPED_TRACE(nonblocking ? "non-blocking socket" : "blocking socket");
    HOSTING hosting;
    hosting.nonblocking = nonblocking;
    hosting.small_buffers = true;
    hosting.args = {"--idle", "2", "--log", dir + "/log"};
    host(door, dir, false, hosting);
    // Keys typed blind, nothing read: the title, the selection and the
    // form fill the buffers on the way, and the door's writes wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    send_all(door.caller, " ");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send_all(door.caller, "1\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long long typed_at = now_ms();
    int status = 0;
    ASSERT_TRUE(wait_child(door.pid, status, 2000 + 3000)) << "the door still runs 5 s after the last key";
    const long long ended_after = now_ms() - typed_at;
    door.pid = -1;
    EXPECT_GE(ended_after, 1500) << "ended before the idle time";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    const std::vector<std::string> log = lines_of(dir + "/log");
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(ends_with(log.back(), ": ended with status 255 (output stalled), no file written")) << log.back();
    close(door.caller);
    door.caller = -1;
    VIEW_CLOSE(door.view);
    door = SOCKETDOOR{};
    std::filesystem::remove(dir + "/log");
  }
}

// ---- faults found before anything is drawn ----

namespace {

struct DOORRUN {
  int status = -1;
  std::string out, err;  // what went to standard output (the caller) and error
};

// The door run with standard output and error into files, descriptor 7
// made by prepare in the child, as user nobody when asked (the program
// then a copy of it in dir, which nobody may run whatever the build tree's
// folders allow).
DOORRUN run_door(const std::string& dir, const std::vector<std::string>& args,
                 const std::function<void()>& prepare = {}, bool as_nobody = false) {
  std::string program = APPGEN_PATH;
  if (as_nobody) {
    program = dir + "/appgen";
    std::filesystem::copy_file(APPGEN_PATH, program, std::filesystem::copy_options::overwrite_existing);
    chmod(program.c_str(), 0755);
  }
  DOORRUN result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (prepare) prepare();
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    if (chdir(dir.c_str()) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  if (!wait_child(pid, result.status, 5000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    result.status = -1;
  }
  result.out = READ_FILE(dir + "/out");
  result.err = READ_FILE(dir + "/err");
  return result;
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

::testing::AssertionResult refused(const DOORRUN& run, const std::string& line_part) {
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 254)
    return ::testing::AssertionFailure() << "status " << run.status << ", error: " << run.err;
  if (std::count(run.err.begin(), run.err.end(), '\n') != 1 || run.err.find(line_part) == std::string::npos)
    return ::testing::AssertionFailure() << "error is not one line with \"" << line_part << "\": " << run.err;
  if (run.out.find('\x1b') != std::string::npos)
    return ::testing::AssertionFailure() << "something was drawn: " << run.out.size() << " bytes";
  return ::testing::AssertionSuccess();
}

}  // namespace

// A comm type 2 handle that is no caller's connection: the host did not pass
// it on, or passed something else. One line naming it, and the log's too.
TEST(DoorSetUp, AHandleThatIsNoConnectedSocketIsNamed) {
  const struct {
    const char* what;
    std::function<void()> make;  // puts something (or nothing) at descriptor 7
  } cases[] = {
      {"not open", [] { close(7); }},
      {"a file", [] { dup2(open("/dev/null", O_RDWR), 7); }},
      {"a socket never connected", [] { dup2(socket(AF_INET, SOCK_STREAM, 0), 7); }},
      {"a listening socket",
       [] {
         int port = 0;
         dup2(listen_loopback(port), 7);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = temp_dir();
    write_door32(dir, 2, 7, 60);
    const DOORRUN run = run_door(dir, {"--door", "DOOR32.SYS", "--log", "log"}, c.make);
    EXPECT_TRUE(refused(run, "appgen: DOOR32.SYS, line 2: handle 7 is not a connected socket"));
    const std::vector<std::string> log = lines_of(dir + "/log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(ends_with(log[0], " UTC appgen: DOOR32.SYS, line 2: handle 7 is not a connected socket")) << log[0];
    EXPECT_FALSE(std::filesystem::exists(dir + "/42"));
    std::filesystem::remove_all(dir);
  }
}

// The sysop's folder missing, a log that could hold the door up, a caller's
// folder this user may not write in, a caller without ANSI: each one line,
// 254, nothing drawn.
TEST(DoorSetUp, FoldersLogsAndTerminalsThatCannotServe) {
  const std::string dir = temp_dir();
  write_door32(dir, 0, -1, 60);
  // DIR named as it is, not the caller's folder in it.
  DOORRUN run = run_door(dir, {"--door", "DOOR32.SYS", "--dir", dir + "/missing", "--log", "log"});
  EXPECT_TRUE(refused(run, "appgen: " + dir + "/missing: No such file or directory\n"));
  EXPECT_TRUE(ends_with(lines_of(dir + "/log").back(), " UTC appgen: " + dir + "/missing: No such file or directory"));
  // A FIFO nobody reads, and one somebody does: neither is a log.
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const long long before = now_ms();
  run = run_door(dir, {"--door", "DOOR32.SYS", "--log", "fifo"});
  EXPECT_TRUE(refused(run, "appgen: fifo: "));
  EXPECT_LT(now_ms() - before, 2000);
  const int reader = open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
  run = run_door(dir, {"--door", "DOOR32.SYS", "--log", "fifo"});
  EXPECT_TRUE(refused(run, "appgen: fifo: not a regular file"));
  close(reader);
  // The caller's terminal takes no ANSI: one plain line for the caller.
  write_text(dir + "/DOOR32.SYS", "0\n-1\n38400\nExample BBS\n42\nJane Example\nPixel\n50\n60\n0\n3\n");
  run = run_door(dir, {"--door", "DOOR32.SYS", "--log", "log"});
  EXPECT_TRUE(refused(run, "the caller's terminal takes no ANSI"));
  EXPECT_EQ(run.out, "This door needs a terminal with ANSI colour and cursor control.\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/42"));
  // --ansi for a host that reports it wrongly: the title is drawn.
  {
    PTYRUN pty;
    PTYSTART start;
    start.program = APPGEN_PATH;
    start.args = {"--door", dir + "/DOOR32.SYS", "--dir", dir, "--ansi"};
    start.dir = dir;
    start.cp437 = true;
    ASSERT_TRUE(PTY_START(pty, start));
    EXPECT_TRUE(PTY_WAIT_UNTIL(pty, title_shown));
    PTY_SEND(pty, "\x03");
    EXPECT_TRUE(PTY_WAIT_EXIT(pty));
    PTY_STOP(pty);
  }
  std::filesystem::remove_all(dir);
}

TEST(DoorSetUp, ACallersFolderThatCannotBeWrittenIsFoundBeforeTheForm) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as nobody";
  const std::string dir = temp_dir();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  write_door32(dir, 0, -1, 60);
  ASSERT_EQ(chmod((dir + "/DOOR32.SYS").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir + "/42").c_str(), 0755), 0);  // root's, open to read only
  const DOORRUN run = run_door(dir, {"--door", "DOOR32.SYS", "--dir", dir}, {}, true);
  EXPECT_TRUE(refused(run, "appgen: " + dir + "/42: no application can be written there: Permission denied"));
  std::filesystem::remove_all(dir);
}

// ---- a caller of 24 rows ----

namespace {

// Where two screens differ in their top rows (character, colours, bold),
// empty when they do not.
std::string first_difference(const TERMVIEW& expected, const TERMVIEW& seen, int rows) {
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= 80; ++column) {
      const VIEWCELL a = VIEW_CELL(expected, column, row), b = VIEW_CELL(seen, column, row);
      const char32_t ca = a.character ? a.character : U' ', cb = b.character ? b.character : U' ';
      if (ca != cb || a.fg_rgb != b.fg_rgb || a.bg_rgb != b.bg_rgb || a.bold != b.bold)
        return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": \"" +
               VIEW_TEXT(expected, 1, row, 80) + "\" against \"" + VIEW_TEXT(seen, 1, row, 80) + "\"";
    }
  return "";
}

}  // namespace

// The door on a pty of 80x24 beside the plain program on 80x25, typed alike:
// at the title, the menu, every field of each form (a reason long enough to
// wrap into row 25 and scroll the screen on Enter) and the closing screen,
// rows 1-24 are the same cell for cell, and nothing ever scrolled them.
TEST(DoorRows, A24RowCallerSeesRows1To24AsThePlainProgramDrawsThem) {
  std::vector<STEP> artist(std::begin(ARTIST_STEPS), std::end(ARTIST_STEPS));
  std::string reason;
  for (int i = 0; i < 80; ++i) reason += static_cast<char>('A' + i % 26);
  artist.back().typed = reason;
  const struct {
    const char* choice;
    std::vector<STEP> steps;
  } forms[] = {{"1", artist},
               {"2", COURIER_STEPS()}, {"3", DISTSITE_STEPS()}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.choice);
    const std::string dir = temp_dir();
    write_door32(dir, 0, -1, 60);
    PTYRUN plain, door;
    PTYSTART start;
    start.program = APPGEN_PATH;
    start.cp437 = true;
    start.env = {"TERM=ansi", "LC_ALL=C"};  // the same bytes a door sends: code page 437, BBS colours
    ASSERT_TRUE(PTY_START(plain, start));
    start.args = {"--door", dir + "/DOOR32.SYS", "--dir", dir};
    start.dir = dir;
    start.rows = 24;
    start.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    ASSERT_TRUE(PTY_START(door, start));
    auto same_top = [&](int column, int row) {
      ASSERT_TRUE(PTY_WAIT(plain, [&](const TERMVIEW& v) { return CURSOR_AT(v, column, row); })) << [&] {
        int c = 0, r = 0;
        VIEW_CURSOR(plain.view, c, r);
        return "the plain program's cursor at " + std::to_string(c) + "," + std::to_string(r);
      }();
      const bool same = PTY_WAIT(door, [&](const TERMVIEW& v) {
        return first_difference(plain.view, v, 24).empty() && (row > 24 || CURSOR_AT(v, column, row));
      });
      EXPECT_TRUE(same) << first_difference(plain.view, door.view, 24);
    };
    same_top(21, 12);
    for (PTYRUN* run : {&plain, &door}) PTY_SEND(*run, " ");
    same_top(45, 20);
    for (PTYRUN* run : {&plain, &door}) PTY_SEND(*run, std::string(form.choice) + "\r");
    for (const STEP& step : form.steps) {
      SCOPED_TRACE(step.typed);
      same_top(step.column, step.row);
      if (::testing::Test::HasFailure()) break;
      if (step.typed.size() > 76) {
        // The echo wraps into row 25, which the caller does not see.
        for (PTYRUN* run : {&plain, &door}) PTY_SEND(*run, step.typed);
        same_top(step.column + static_cast<int>(step.typed.size()) - 80, step.row + 1);
        for (PTYRUN* run : {&plain, &door}) PTY_SEND(*run, "\r");
      } else {
        for (PTYRUN* run : {&plain, &door}) PTY_SEND(*run, step.typed + "\r");
      }
    }
    // The closing screen's top 24 rows; no prompt, as row 24 is not free.
    same_top(1, form.choice[0] == '1' ? 25 : 24);
    EXPECT_TRUE(PTY_WAIT_EXIT(plain));
    EXPECT_FALSE(PTY_WAIT_EXIT(door, 300));
    PTY_SEND(door, " ");
    EXPECT_TRUE(PTY_WAIT_EXIT(door));
    // Nothing below the last row was ever addressed.
    EXPECT_EQ(door.output.find("\x1b[25"), std::string::npos);
    PTY_STOP(plain);
    PTY_STOP(door);
    std::filesystem::remove_all(dir);
  }
}

// ---- what a caller under a pty host meets ----

// The farewell stands until the caller's key, with the prompt on the free
// bottom row; without a key the door goes after the idle time.
TEST_F(DoorOnAPty, TheLastScreenStandsUntilAKeyOrTheIdleTime) {
  for (const char* idle : {"30", "1"}) {
    SCOPED_TRACE(std::string("--idle ") + idle);
    start(25, {"--idle", idle}, {}, 0, 60);
    ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
    PTY_SEND(run, " ");
    ASSERT_TRUE(PTY_WAIT_UNTIL(run, selection_shown));
    PTY_SEND(run, "4\r");
    ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 1, "What!? You're not going to apply!? Oh well..."));
    ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 25, PROMPT));
    const long long shown = now_ms();
    if (std::string(idle) == "30") {
      EXPECT_FALSE(PTY_WAIT_EXIT(run, 1500));
      PTY_SEND(run, "x");
      ASSERT_TRUE(PTY_WAIT_EXIT(run, 1000));
    } else {
      ASSERT_TRUE(PTY_WAIT_EXIT(run, 4000));
      EXPECT_GE(now_ms() - shown, 800);
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_TRUE(PTY_FILES(run).size() <= 2);
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// The host's menu read the caller's "4" and CR and left the LF on the pty:
// it is gone before the title is drawn, which then waits for a key.
TEST_F(DoorOnAPty, ALineFeedLeftWaitingAtStartIsNoKeyForTheTitle) {
  write_door32(dir, 0, -1, 60);
  PTYSTART start;
  start.program = "/bin/sh";
  start.args = {"-c", "sleep 0.3; exec \"$0\" \"$@\"", APPGEN_PATH, "--door", dir + "/DOOR32.SYS", "--dir", dir};
  start.dir = dir;
  start.cp437 = true;
  ASSERT_TRUE(PTY_START(run, start));
  PTY_SEND(run, "\n");  // waiting on the pty before the door starts
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
  EXPECT_FALSE(PTY_WAIT_UNTIL(run, selection_shown, 500));
  PTY_SEND(run, " ");
  EXPECT_TRUE(PTY_WAIT_UNTIL(run, selection_shown));
  PTY_SEND(run, "\x03");
  expect_break_end();
}

// A minute before the time is up (a minute lasting two seconds here), a
// notice on the last row; the next key draws the row again.
TEST_F(DoorOnAPty, AMinuteBeforeTheTimeIsUpTheCallerIsWarned) {
  start(25, {}, {"APPGEN_TEST_MINUTE_SECONDS=2"}, 0, 2);
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
  PTY_SEND(run, " ");
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, selection_shown));
  PTY_SEND(run, "1\r");
  ASSERT_TRUE(PTY_WAIT_CURSOR(run, 11, 4));
  const std::string warning = "One minute left of your time on the board.";
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 25, warning, 4000));
  // The cursor back in its box, the warning still standing.
  EXPECT_TRUE(PTY_WAIT(run, [&](const TERMVIEW& v) {
    return CURSOR_AT(v, 11, 4) && VIEW_TEXT(v, 1, 25, static_cast<int>(warning.size())) == warning;
  }));
  PTY_SEND(run, "P");
  EXPECT_TRUE(PTY_WAIT_SHOWS(run, ARTSCREEN, {{11, 4, "P"}}, 12, 4));
  EXPECT_TRUE(PTY_WAIT_TEXT(run, 1, 25, "Your time on the board is up: the application is closed unsent.", 4000));
  PTY_SEND(run, " ");
  expect_break_end();
}

// Every way a door ends, in its last line in the log: why, and the UTC stamp.
TEST_F(DoorOnAPty, TheLogNamesTheReasonForEveryEnd) {
  const struct {
    const char* what;
    std::vector<std::string> args, env;
    int minutes;
    std::function<void(PTYRUN&)> end;
    const char* tail;
  } cases[] = {
      {"finished", {}, {}, 60,
       [](PTYRUN& r) {
         PTY_SEND(r, " ");
         ASSERT_TRUE(PTY_WAIT_UNTIL(r, selection_shown));
         PTY_SEND(r, "4\r");
         ASSERT_TRUE(PTY_WAIT_TEXT(r, 1, 25, PROMPT));
         PTY_SEND(r, " ");
       },
       ": ended with status 0 (finished), no file written"},
      {"Ctrl-C", {}, {}, 60, [](PTYRUN& r) { PTY_SEND(r, "\x03"); }, ": ended with status 255 (Ctrl-C), no file written"},
      {"idle", {"--idle", "1"}, {}, 60, [](PTYRUN&) {}, ": ended with status 255 (idle), no file written"},
      {"time up", {"--idle", "1"}, {"APPGEN_TEST_MINUTE_SECONDS=1"}, 1, [](PTYRUN&) {},
       ": ended with status 255 (time up), no file written"},
      {"hang-up", {}, {}, 60,
       [](PTYRUN& r) {
         close(r.master);  // the host's side of the line closed: SIGHUP
         r.master = -1;
       },
       ": ended with status 255 (hang-up), no file written"},
      {"interrupt", {}, {}, 60, [](PTYRUN& r) { PTY_SIGNAL(r, SIGINT); },
       ": ended with status 255 (interrupt), no file written"},
      {"terminated", {}, {}, 60, [](PTYRUN& r) { PTY_SIGNAL(r, SIGTERM); }, ": ended by signal 15, no file written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--log", dir + "/log"});
    start(25, args, c.env, 0, c.minutes);
    ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
    c.end(run);
    const long long deadline = now_ms() + 5000;
    while (processes_in(dir + "/42").size() > 0 && now_ms() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<std::string> log = lines_of(dir + "/log");
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(ends_with(log.back(), c.tail)) << log.back();
    EXPECT_EQ(log.back().find(" UTC appgen: node 3, user 42, alias Pixel"), 19u) << log.back();
    PTY_STOP(run);
    run = PTYRUN{};
  }
}

// ---- --telnet behind a plain socket launcher (inetd's way) ----

// Nobody negotiated: the door asks for character mode itself, so Debian's
// telnet client sends each key as it is typed (a lone space leaves the
// title) and echoes nothing of its own.
TEST(TelnetLauncher, TheDoorAsksForCharacterModeAndAWholeApplicationGoesThrough) {
  if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "inetutils-telnet missing";
  const std::string dir = temp_dir();
  write_door32(dir, 0, -1, 60);
  int port = 0;
  const int listener = listen_loopback(port);
  ASSERT_GE(listener, 0);
  const pid_t launcher = launch_on_accept(
      listener, {APPGEN_PATH, "--door", dir + "/DOOR32.SYS", "--dir", dir, "--telnet", "--log", dir + "/log"});
  ASSERT_GE(launcher, 0);
  close(listener);
  PTYRUN client;
  PTYSTART start;
  start.program = TELNET;
  start.args = {"-8", "-E", "127.0.0.1", std::to_string(port)};
  start.dir = dir;
  start.cp437 = true;
  ASSERT_TRUE(PTY_START(client, start));
  EXPECT_TRUE(PTY_WAIT_UNTIL(client, title_shown));
  PTY_SEND(client, " ");
  EXPECT_TRUE(PTY_WAIT_UNTIL(client, selection_shown));
  PTY_SEND(client, "1\r");
  for (const STEP& step : ARTIST_STEPS) {
    SCOPED_TRACE(step.typed);
    ASSERT_TRUE(PTY_WAIT_CURSOR(client, step.column, step.row));
    PTY_SEND(client, step.typed + "\r");
  }
  EXPECT_TRUE(PTY_WAIT_UNTIL(client, closing_shown));
  PTY_SEND(client, " ");
  int status = 0;
  EXPECT_TRUE(wait_child(launcher, status, 5000));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(READ_FILE(dir + "/42/artist.app"), ARTIST_FILE);
  const std::vector<std::string> log = lines_of(dir + "/log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(ends_with(log[1], ": ended with status 0 (finished), wrote " + dir + "/42/artist.app")) << log[1];
  PTY_STOP(client);
  if (waitpid(launcher, nullptr, WNOHANG) == 0) {
    kill(launcher, SIGKILL);
    waitpid(launcher, nullptr, 0);
  }
  std::filesystem::remove_all(dir);
}

// A decoded socket tells nothing of the caller's rows: the door asks the
// terminal where its cursor stands when sent as far down as it goes.
TEST_F(SocketDoor, ACallerOf24RowsBehindADecodedSocketIsFoundByAsking) {
  HOSTING hosting;
  hosting.rows = 24;
  host(door, dir, false, hosting);
  auto top_rows = [](const unsigned char* image, int column, int row) {
    return [=](const TERMVIEW& v) {
      for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c) {
          const char32_t shown = VIEW_CELL(v, c, r).character;
          if ((shown == 0 ? U' ' : shown) != CP437_UNICODE[image[((r - 1) * 80 + c - 1) * 2]]) return false;
        }
      return static_cast<bool>(CURSOR_AT(v, column, row));
    };
  };
  ASSERT_TRUE(wait_view(door, top_rows(INTROSCREEN, 21, 12)));
  send_all(door.caller, " ");
  ASSERT_TRUE(wait_view(door, top_rows(SELECTSCREEN, 45, 20)));
  send_all(door.caller, "1\r");  // the artist form, whose row 25 is full
  ASSERT_TRUE(wait_view(door, top_rows(ARTSCREEN, 11, 4)));
  EXPECT_EQ(door.raw.find("\x1b[25"), std::string::npos);
  hang_up();
}

// A file in the caller's folder that may not be written (a directory at its
// name): the caller's folder passes the check, the form is filled, then the
// run-time error stands until a key, and the log says so.
TEST_F(DoorOnAPty, AFileThatCannotBeWrittenIsTheRunTimeErrorAfterTheForm) {
  ASSERT_EQ(mkdir((dir + "/42").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/42/courier.app").c_str(), 0700), 0);
  start(25, {"--log", dir + "/log"}, {}, 0, 60);
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, title_shown));
  PTY_SEND(run, " ");
  ASSERT_TRUE(PTY_WAIT_UNTIL(run, selection_shown));
  PTY_SEND(run, "2\r");
  for (const STEP& step : COURIER_STEPS()) {
    ASSERT_TRUE(PTY_WAIT_CURSOR(run, step.column, step.row));
    PTY_SEND(run, step.typed + "\r");
  }
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 24, "Runtime error 021"));
  ASSERT_TRUE(PTY_WAIT_TEXT(run, 1, 25, PROMPT));
  EXPECT_FALSE(PTY_WAIT_EXIT(run, 300));
  PTY_SEND(run, " ");
  ASSERT_TRUE(PTY_WAIT_EXIT(run));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 21) << run.status;
  EXPECT_TRUE(ends_with(lines_of(dir + "/log").back(), ": ended with status 21 (run-time error), no file written"));
}
