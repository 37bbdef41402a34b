// Pseudo-terminal harness: openpty, fork, exec; output pumped into libvterm.
#include "pty_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cp437.h"

// Runs a program on a pseudo-terminal, feeds what it writes to a libvterm screen and compares that
// screen with expected text and images. PTY_START fills the PTYRUN that the other PTY_ functions
// share, and PTY_STOP releases it. Output reaches the view only through pump, which the waits and
// PTY_RESIZE call, so a check made straight on the view sees no more than the last of these read.
// Answers the emulator gives to terminal queries travel back to the program through forward_reply.
static void forward_reply(const char* bytes, size_t length, void* user) {
  const int fd = *static_cast<int*>(user);
  if (fd < 0) return;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    // The master is non-blocking, so a full terminal queue ends the reply here instead of hanging
    // the test.
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void VIEW_OPEN(TERMVIEW& view, int columns, int rows) {
  view.vt = vterm_new(rows, columns);
  vterm_set_utf8(view.vt, 1);
  view.screen = vterm_obtain_screen(view.vt);
  vterm_screen_reset(view.screen, 1);
  // libvterm keeps the address of reply_fd, not its value. PTY_START can therefore set the
  // descriptor after this call, but the view must stay at the same address while it is open.
  vterm_output_set_callback(view.vt, forward_reply, &view.reply_fd);
}

// The screen belongs to vt and goes with it. Clearing both pointers makes a second close, or one
// on a view never opened, do nothing.
void VIEW_CLOSE(TERMVIEW& view) {
  if (view.vt) vterm_free(view.vt);
  view.vt = nullptr;
  view.screen = nullptr;
}

void VIEW_FEED(TERMVIEW& view, const char* bytes, size_t length) {
  vterm_input_write(view.vt, bytes, length);
}

void VIEW_RESIZE(TERMVIEW& view, int columns, int rows) { vterm_set_size(view.vt, rows, columns); }

static unsigned rgb_of(const TERMVIEW& view, VTermColor colour) {
  // The conversion overwrites the colour in place, which is why it is taken by value. Red AAh,
  // green 55h and blue 00h give 0xAA5500.
  vterm_screen_convert_color_to_rgb(view.screen, &colour);
  return (unsigned{colour.rgb.red} << 16) | (unsigned{colour.rgb.green} << 8) | colour.rgb.blue;
}

static int index_of(VTermColor colour) {
  // Tested before the index, because a default colour may also be stored as an indexed one and
  // must still give -1.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

VIEWCELL VIEW_CELL(const TERMVIEW& view, int column, int row) {
  VTermScreenCell cell{};
  // libvterm counts from 0 and takes the row first, so column 1, row 1 becomes {0, 0}. Only the
  // first code point of the cell is passed on, so combining marks are not seen.
  vterm_screen_get_cell(view.screen, VTermPos{row - 1, column - 1}, &cell);
  return VIEWCELL{cell.chars[0], index_of(cell.fg), index_of(cell.bg), rgb_of(view, cell.fg),
                  rgb_of(view, cell.bg), cell.attrs.bold != 0};
}

static void append_utf8(std::string& text, char32_t c) {
  char utf8[4];
  text.append(utf8, static_cast<size_t>(UTF8_ENCODE(c, utf8)));
}

std::string VIEW_TEXT(const TERMVIEW& view, int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    const char32_t c = VIEW_CELL(view, column + i, row).character;
    append_utf8(text, c == 0 ? U' ' : c);
  }
  return text;
}

void VIEW_CURSOR(const TERMVIEW& view, int& column, int& row) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(view.vt), &pos);
  column = pos.col + 1;
  row = pos.row + 1;
}

bool PTY_START(PTYRUN& run, const PTYSTART& start) {
  run.dir = start.dir;
  if (run.dir.empty()) {
    char name[] = "/tmp/appgen-pty-XXXXXX";
    if (!mkdtemp(name)) return false;
    run.dir = name;
    run.owns_dir = true;
  }
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(start.columns);
  size.ws_row = static_cast<unsigned short>(start.rows);
  if (openpty(&run.master, &run.slave, nullptr, nullptr, &size) != 0) return false;
  // Read before the fork, so that this is the state the program found and can be held against
  // PTY_SETTINGS later with SAME_SETTINGS.
  tcgetattr(run.slave, &run.before);
  int pipe_fds[2] = {-1, -1};
  if (start.piped_input && pipe(pipe_fds) != 0) return false;
  int out_fds[2] = {-1, -1};
  if ((start.piped_output || start.closed_output) && pipe(out_fds) != 0) return false;
  if (start.closed_output) {
    // With the only read end closed before the fork, the program's first write to its standard
    // output meets a broken pipe.
    close(out_fds[0]);
    out_fds[0] = -1;
  }

  // The sanitizers' settings carry over, so a sanitized program reports alike.
  std::vector<std::string> entries = start.env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) entries.push_back(std::string(name) + "=" + value);
  std::vector<char*> env;
  // The pointers lead into the strings of entries, so entries must not change between here and
  // execve.
  for (const std::string& entry : entries) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  std::vector<char*> argv = {const_cast<char*>(start.program.c_str())};
  for (const std::string& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // login_tty uses up the descriptor it is given, so the child gets a duplicate. The parent closes
  // its copy of that after the fork and keeps run.slave.
  const int child_slave = dup(run.slave);

  run.pid = fork();
  if (run.pid < 0) return false;
  if (run.pid == 0) {
    close(run.master);
    close(run.slave);
    // Starts a new session with the pty as controlling terminal and puts it on descriptors 0, 1
    // and 2. The redirections below replace some of these, so they have to come after it. _exit
    // leaves without running the test process's exit handlers or flushing its copied buffers.
    if (login_tty(child_slave) != 0) _exit(126);
    if (start.piped_input) {
      dup2(pipe_fds[0], 0);
      close(pipe_fds[0]);
      // If the child kept this write end, it would hold its own input open and never see the end
      // that PTY_CLOSE_INPUT signals.
      close(pipe_fds[1]);
    }
    if (start.closed_input) close(0);
    if (start.closed_error) close(2);
    if (out_fds[1] >= 0) {
      dup2(out_fds[1], 1);
      close(out_fds[1]);
      if (out_fds[0] >= 0) close(out_fds[0]);
    }
    if (start.file_size_limit >= 0) {
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(start.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(run.dir.c_str()) != 0) _exit(126);
    // The test runner may block or ignore signals; the program gets them fresh.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across execve, so each is set back to its default first. The
    // calls for SIGKILL and SIGSTOP fail, which does no harm.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  close(child_slave);
  if (start.piped_input) {
    close(pipe_fds[0]);
    run.input = pipe_fds[1];
  }
  if (out_fds[1] >= 0) close(out_fds[1]);
  if (out_fds[0] >= 0) {
    run.output_pipe = out_fds[0];
    fcntl(run.output_pipe, F_SETFL, fcntl(run.output_pipe, F_GETFL) | O_NONBLOCK);
  }
  // pump reads until read fails; on a blocking descriptor it would hang once the terminal is
  // empty, and the deadlines would not hold.
  fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK);
  VIEW_OPEN(run.view, start.columns, start.rows);
  run.view.reply_fd = run.master;
  run.cp437 = start.cp437;
  return true;
}

void PTY_SEND(PTYRUN& run, const std::string& bytes) {
  // After PTY_CLOSE_INPUT the input is -1, so later keys go to the terminal even if the program
  // was started with a piped stdin.
  const int fd = run.input >= 0 ? run.input : run.master;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void PTY_CLOSE_INPUT(PTYRUN& run) {
  if (run.input >= 0) close(run.input);
  run.input = -1;
}

std::string CP437_TO_UTF8(const char* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Escape sequences consist of bytes below 80h and pass through intact. A byte such as C4h, a
    // horizontal line, becomes the three bytes E2 94 80.
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      char utf8[4];
      text.append(utf8, static_cast<size_t>(CP437_UTF8(b, utf8)));
    }
  }
  return text;
}

// Reads what the program wrote, waiting at most wait_ms for the first byte.
static void pump(PTYRUN& run, int wait_ms) {
  // With a piped stdout only the pipe is read; what the program writes to the terminal itself then
  // stays out of output and the view.
  const int from = run.output_pipe >= 0 ? run.output_pipe : run.master;
  struct pollfd fd {from, POLLIN, 0};
  if (poll(&fd, 1, wait_ms) <= 0) return;
  char bytes[4096];
  for (;;) {
    const ssize_t n = read(from, bytes, sizeof bytes);
    if (n <= 0) return;
    // Kept as the program wrote it, before any conversion from code page 437.
    run.output.append(bytes, static_cast<size_t>(n));
    if (run.cp437) {
      const std::string shown = CP437_TO_UTF8(bytes, static_cast<size_t>(n));
      VIEW_FEED(run.view, shown.data(), shown.size());
    } else {
      VIEW_FEED(run.view, bytes, static_cast<size_t>(n));
    }
  }
}

static long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

static void reap(PTYRUN& run) {
  // A process can be waited for only once, and its pid may be reused afterwards, so exited guards
  // this call as well as the kills in PTY_SIGNAL and PTY_STOP.
  if (run.exited || run.pid < 0) return;
  int status = 0;
  if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
    run.exited = true;
    run.status = status;
  }
}

bool PTY_WAIT(PTYRUN& run, const std::function<bool(const TERMVIEW&)>& condition, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    pump(run, 0);
    // Checked before the deadline, so the condition is tried at least once even with a timeout of
    // 0.
    if (condition(run.view)) return true;
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    // Sleeps in slices of at most 20 ms, or what is left if that is less, and wakes early when
    // output arrives.
    pump(run, static_cast<int>(left < 20 ? left : 20));
  }
}

testing::AssertionResult PTY_WAIT_UNTIL(PTYRUN& run, const std::function<testing::AssertionResult(const TERMVIEW&)>& condition,
                                  int timeout_ms) {
  testing::AssertionResult last = testing::AssertionFailure();
  // Each check overwrites last, so after a timeout it holds the result of the final attempt.
  if (PTY_WAIT(run, [&](const TERMVIEW& v) { return static_cast<bool>(last = condition(v)); }, timeout_ms))
    return testing::AssertionSuccess();
  return last;
}

bool PTY_WAIT_TEXT(PTYRUN& run, int column, int row, const std::string& text, int timeout_ms) {
  // The text's length in cells: count UTF-8 lead bytes.
  int cells = 0;
  // Continuation bytes have the form 10xxxxxx. For C3h A9h (one accented letter) C3h counts and
  // A9h does not, giving one cell; the text must hold only characters one cell wide.
  for (char c : text) cells += (c & 0xC0) != 0x80;
  return PTY_WAIT(
      run, [&](const TERMVIEW& view) { return VIEW_TEXT(view, column, row, cells) == text; },
      timeout_ms);
}

bool PTY_WAIT_CURSOR(PTYRUN& run, int column, int row, int timeout_ms) {
  return PTY_WAIT(
      run,
      [&](const TERMVIEW& view) {
        int c = 0, r = 0;
        VIEW_CURSOR(view, c, r);
        return c == column && r == row;
      },
      timeout_ms);
}

bool PTY_WAIT_EXIT(PTYRUN& run, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    reap(run);
    if (run.exited) {
      // The exit was seen first, so the program can add nothing more and this read collects its
      // last output.
      pump(run, 0);  // what it wrote last
      return true;
    }
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    // Reading goes on during the wait, since a program blocked on a full terminal buffer could
    // never exit.
    pump(run, static_cast<int>(left < 10 ? left : 10));
  }
}

void PTY_RESIZE(PTYRUN& run, int columns, int rows) {
  // Output already written was meant for the old size and is drawn before the view changes. The
  // view is then resized before the kernel is told, so the program's redraw meets the new size.
  pump(run, 0);
  VIEW_RESIZE(run.view, columns, rows);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(run.master, TIOCSWINSZ, &size);
}

void PTY_SIGNAL(PTYRUN& run, int sig) {
  if (run.pid > 0 && !run.exited) kill(run.pid, sig);
}

struct termios PTY_SETTINGS(const PTYRUN& run) {
  struct termios settings {};
  tcgetattr(run.slave, &settings);
  return settings;
}

bool SAME_SETTINGS(const struct termios& a, const struct termios& b) {
  // Compared field by field, since padding or unused bytes in the structure could differ without
  // meaning; c_line is not compared.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::vector<std::string> PTY_FILES(const PTYRUN& run) {
  std::vector<std::string> names;
  std::error_code error;
  // Passing error makes a directory that cannot be opened give an empty list instead of an
  // exception. The order of the names is unspecified, and subdirectories are listed but not
  // entered.
  for (const auto& entry : std::filesystem::directory_iterator(run.dir, error))
    names.push_back(entry.path().filename().string());
  return names;
}

void PTY_STOP(PTYRUN& run) {
  // A pid of -1, left by a start that failed, must not reach kill, where it would address every
  // process the user may signal. The program is ended and waited for before its directory is
  // removed, so it cannot write there meanwhile.
  if (run.pid > 0 && !run.exited) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &run.status, 0);
    run.exited = true;
  }
  PTY_CLOSE_INPUT(run);
  if (run.output_pipe >= 0) close(run.output_pipe);
  run.output_pipe = -1;
  if (run.master >= 0) close(run.master);
  if (run.slave >= 0) close(run.slave);
  run.master = run.slave = -1;
  VIEW_CLOSE(run.view);
  if (run.owns_dir) {
    std::error_code error;
    std::filesystem::remove_all(run.dir, error);
  }
}

// The row as the view shows it and as the image and over have it.
static std::string SHOWN_ROW(const TERMVIEW& view, int row) { return VIEW_TEXT(view, 1, row, 80); }

static std::string EXPECTED_ROW(const unsigned char* image, const std::vector<OVER>& over, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const OVER* covering = nullptr;
    // There is no break, so where texts overlap the last one in the list wins. Columns are counted
    // in bytes, one for each cell.
    for (const OVER& o : over)
      if (row == o.row && column >= o.column && column < o.column + static_cast<int>(o.text.size())) covering = &o;
    if (covering) {
      text += covering->text[static_cast<size_t>(column - covering->column)];
    } else {
      char utf8[4];
      // Each image cell is a character byte followed by its attribute: row 2, column 3 is at (80 +
      // 2) * 2 = 164.
      text.append(utf8, static_cast<size_t>(UTF8_ENCODE(CP437_UNICODE[image[((row - 1) * 80 + column - 1) * 2]], utf8)));
    }
  }
  return text;
}

static testing::AssertionResult DIFFERS_AT(const TERMVIEW& view, const unsigned char* image,
                                           const std::vector<OVER>& over, int column, int row) {
  return testing::AssertionFailure() << "first difference at column " << column << ", row " << row
                                     << "\n  expected row: " << EXPECTED_ROW(image, over, row)
                                     << "\n     shown row: " << SHOWN_ROW(view, row);
}

testing::AssertionResult SHOWS(const TERMVIEW& view, const unsigned char* image, const std::vector<OVER>& over) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      bool covered = false;
      for (const OVER& o : over)
        covered = covered || (row == o.row && column >= o.column && column < o.column + static_cast<int>(o.text.size()));
      if (covered) continue;
      const char32_t shown = VIEW_CELL(view, column, row).character;
      // A cell never written counts as a blank, and only characters are compared, not colours.
      if ((shown == 0 ? U' ' : shown) != CP437_UNICODE[image[((row - 1) * 80 + column - 1) * 2]])
        return DIFFERS_AT(view, image, over, column, row);
    }
  for (const OVER& o : over) {
    if (VIEW_TEXT(view, o.column, o.row, static_cast<int>(o.text.size())) == o.text) continue;
    int column = o.column;  // the first cell that differs, where the text is one byte a cell
    // The bound stops at the text's last cell. For "ABC" at column 10 shown as "ABX", columns 10
    // and 11 match and the loop ends at 12, the cell that differs.
    while (column < o.column + static_cast<int>(o.text.size()) - 1 &&
           VIEW_TEXT(view, column, o.row, 1) == o.text.substr(static_cast<size_t>(column - o.column), 1))
      ++column;
    return DIFFERS_AT(view, image, over, column, o.row);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult CURSOR_AT(const TERMVIEW& view, int column, int row) {
  int c = 0, r = 0;
  VIEW_CURSOR(view, c, r);
  if (c == column && r == row) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "cursor at column " << c << ", row " << r << ", expected column " << column
                                     << ", row " << row;
}

testing::AssertionResult SHOWN_AT(const TERMVIEW& view, const unsigned char* image, const std::vector<OVER>& over,
                                  int column, int row) {
  testing::AssertionResult shows = SHOWS(view, image, over);
  // A wrong screen is reported ahead of a wrong cursor, as it is the more telling difference.
  if (!shows) return shows;
  return CURSOR_AT(view, column, row);
}

testing::AssertionResult PTY_WAIT_SHOWS(PTYRUN& run, const unsigned char* image, const std::vector<OVER>& over,
                                        int column, int row, int timeout_ms) {
  // Screen and cursor are checked together on each attempt, so both must be right at the same
  // moment.
  return PTY_WAIT_UNTIL(
      run, [&](const TERMVIEW& v) { return SHOWN_AT(v, image, over, column, row); }, timeout_ms);
}
