// Runs a program on a pseudo-terminal and reads the screen back through a
// terminal emulator, for end-to-end tests of appgen on a real terminal.
// Every wait has a deadline, so a broken program fails a test, never hangs it.
#pragma once

#include <sys/types.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <vector>

inline constexpr int PTY_TIMEOUT_MS = 5000;

// A terminal emulator's screen: bytes in, cells and cursor out.
struct TERMVIEW {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int reply_fd = -1;  // where the emulator's answers to queries go (-1: dropped)
};

struct VIEWCELL {
  char32_t character;  // 0 for a cell never written
  int fg, bg;          // palette index, -1 when 24-bit or the default colour
  unsigned fg_rgb, bg_rgb;  // 0xRRGGBB as the emulator resolves them
  bool bold;
};

void VIEW_OPEN(TERMVIEW& view, int columns, int rows);
void VIEW_CLOSE(TERMVIEW& view);
void VIEW_FEED(TERMVIEW& view, const char* bytes, size_t length);
void VIEW_RESIZE(TERMVIEW& view, int columns, int rows);
VIEWCELL VIEW_CELL(const TERMVIEW& view, int column, int row);  // 1-based
std::string VIEW_TEXT(const TERMVIEW& view, int column, int row, int length);  // UTF-8, unwritten cells as blanks
void VIEW_CURSOR(const TERMVIEW& view, int& column, int& row);  // 1-based

// Text that stands on the screen over an image (typed, echoed, reported).
struct OVER {
  int column, row;
  std::string text;
};
// The view shows the characters of image (80x25 cells, code page 437),
// except where over says otherwise, and over's texts stand there. A failure
// names the first cell that differs, with the expected and the shown row.
testing::AssertionResult SHOWS(const TERMVIEW& view, const unsigned char* image, const std::vector<OVER>& over = {});
testing::AssertionResult CURSOR_AT(const TERMVIEW& view, int column, int row);
// SHOWS, then CURSOR_AT.
testing::AssertionResult SHOWN_AT(const TERMVIEW& view, const unsigned char* image, const std::vector<OVER>& over,
                                  int column, int row);

// A program running on a pty.
struct PTYRUN {
  pid_t pid = -1;
  int master = -1;
  int slave = -1;  // kept open here, so the settings can be read after the end
  int input = -1;  // write end of the program's stdin when it is a pipe
  int output_pipe = -1;  // read end of the program's stdout when it is a pipe
  TERMVIEW view;
  bool exited = false;
  int status = 0;  // waitpid status once exited
  struct termios before {};  // the terminal's settings before the program started
  std::string output;  // every byte the program wrote to the terminal
  std::string dir;  // the program's working directory
  bool owns_dir = false;  // dir made by PTY_START and removed by PTY_STOP
  bool cp437 = false;     // the output is code page 437: turned into UTF-8 for the view
};

// Code page 437 bytes as a UTF-8 terminal shows their characters (bytes
// below 80h as they are).
std::string CP437_TO_UTF8(const char* bytes, size_t length);

struct PTYSTART {
  std::string program;
  std::vector<std::string> args;  // after the program's name
  std::string dir;  // empty: a fresh temporary directory, removed by PTY_STOP
  int columns = 80, rows = 25;
  std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
  bool piped_input = false;   // stdin a pipe instead of the terminal
  bool closed_input = false;  // stdin closed, as by <&-
  bool closed_error = false;  // stderr closed, as by 2>&-
  bool piped_output = false;  // stdout a pipe read into the view instead of the terminal
  bool closed_output = false;  // stdout a pipe whose reader is gone
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, -1 as it is
  bool cp437 = false;  // the terminal shows code page 437 bytes (a BBS terminal), not UTF-8
};

bool PTY_START(PTYRUN& run, const PTYSTART& start);
void PTY_SEND(PTYRUN& run, const std::string& bytes);
void PTY_CLOSE_INPUT(PTYRUN& run);  // end of a piped stdin
// Feeds the program's output to the view until condition holds; false on timeout.
bool PTY_WAIT(PTYRUN& run, const std::function<bool(const TERMVIEW&)>& condition,
              int timeout_ms = PTY_TIMEOUT_MS);
// The same for a condition that says what is missing: on timeout, its last word.
testing::AssertionResult PTY_WAIT_UNTIL(PTYRUN& run, const std::function<testing::AssertionResult(const TERMVIEW&)>& condition,
                                  int timeout_ms = PTY_TIMEOUT_MS);
bool PTY_WAIT_TEXT(PTYRUN& run, int column, int row, const std::string& text,
                   int timeout_ms = PTY_TIMEOUT_MS);
bool PTY_WAIT_CURSOR(PTYRUN& run, int column, int row, int timeout_ms = PTY_TIMEOUT_MS);
// Until the view is SHOWN_AT; on timeout, what still differs.
testing::AssertionResult PTY_WAIT_SHOWS(PTYRUN& run, const unsigned char* image, const std::vector<OVER>& over,
                                        int column, int row, int timeout_ms = PTY_TIMEOUT_MS);
bool PTY_WAIT_EXIT(PTYRUN& run, int timeout_ms = PTY_TIMEOUT_MS);  // sets exited, status
void PTY_RESIZE(PTYRUN& run, int columns, int rows);  // the kernel sends SIGWINCH
void PTY_SIGNAL(PTYRUN& run, int sig);
struct termios PTY_SETTINGS(const PTYRUN& run);
bool SAME_SETTINGS(const struct termios& a, const struct termios& b);
std::vector<std::string> PTY_FILES(const PTYRUN& run);  // names in the working directory
void PTY_STOP(PTYRUN& run);  // kills the program if still running, frees everything
