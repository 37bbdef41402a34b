// A process's use of the machine, from /proc: for the tests and benches that
// hold memory and CPU to their aims.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// User + system CPU seconds of a process so far, from /proc/PID/stat; -1 if
// gone, also if it goes between the open and the read (a file stream would
// throw on that read's ESRCH).
inline double cpu_seconds(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char bytes[4096];
  const ssize_t n = read(fd, bytes, sizeof bytes);
  close(fd);
  if (n <= 0) return -1;
  const std::string text(bytes, static_cast<size_t>(n));
  const size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(close_paren + 2));
  std::string f;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  // Fields from the state (3rd) on; utime and stime are the 14th and 15th.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same to the nanosecond, from the schedstat of each of its threads
// (the figures above come in clock ticks, 10 ms, too coarse for a process
// that takes a few milliseconds a second); cpu_seconds where the kernel
// keeps no schedstat.
inline double cpu_seconds_exact(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  unsigned long long ns = 0;
  bool kept = true;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = open((tasks + "/" + e->d_name + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      kept = errno != ENOENT || access((tasks + "/" + e->d_name).c_str(), F_OK) != 0;
      if (!kept) break;
      continue;  // a thread that ended meanwhile
    }
    char bytes[256];
    const ssize_t n = read(fd, bytes, sizeof bytes - 1);
    close(fd);
    if (n <= 0) continue;
    bytes[n] = '\0';
    ns += std::strtoull(bytes, nullptr, 10);
  }
  closedir(dir);
  if (!kept) return cpu_seconds(pid);
  return static_cast<double>(ns) / 1e9;
}

// Resident set size in bytes of this process, from /proc/self/statm; 0 if unknown.
inline long long resident_bytes() {
  long long pages = 0;
  long long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}
