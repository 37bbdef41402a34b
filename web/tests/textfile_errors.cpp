// The run-time error numbers the application file's operations report in
// the WebAssembly build, whose C library numbers system errors its own way:
// each refusal provoked for real in a scratch directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "textfile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: textfile_errors SCRATCH_DIR\n");
    return 2;
  }
  // Files go in the current directory, as the program writes them.
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0777);
  if (chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    return 2;
  }
  const std::string taken = "artist.app";
  mkdir(taken.c_str(), 0777);  // a directory where the file should go
  const std::string missing = "no-such-dir/courier.app";
  const std::string fine = "distsite.app";

  struct CASE {
    const char* what;
    int expected;
    int got;
  };
  TEXTFILE file{};
  CASE cases[4];
  REWRITE(file, taken.c_str());
  cases[0] = {"open over a directory", 21, IORESULT};
  REWRITE(file, missing.c_str());
  cases[1] = {"open in a missing directory", 2, IORESULT};
  REWRITE(file, fine.c_str());
  cases[2] = {"open of a new file", 0, IORESULT};
  CLOSE(file);
  WRITECHAR(file, 'x');
  cases[3] = {"write after the close", 9, IORESULT};

  int failed = 0;
  for (const CASE& c : cases) {
    const bool ok = c.got == c.expected;
    failed += ok ? 0 : 1;
    std::printf("%s %s: error %d%s\n", ok ? "ok  " : "FAIL", c.what, c.got,
                ok ? "" : (" (expected " + std::to_string(c.expected) + ")").c_str());
  }
  unlink(fine.c_str());
  rmdir(taken.c_str());
  if (chdir("..") == 0) rmdir(dir.c_str());
  return failed == 0 ? 0 : 1;
}
