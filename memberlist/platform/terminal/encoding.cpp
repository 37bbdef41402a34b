#include "encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

encode_procedure encode_fn = nullptr;
shown_procedure shown_fn = nullptr;
std::thread worker;
std::mutex lock;
std::condition_variable wake;  // for the thread: work or the end
std::condition_variable idle;  // for encoding_change: the thread between pictures
bool running = false;
bool stopping = false;
bool busy = false;
int ready_pipe[2] = {-1, -1};

// The newest picture offered, and the count of changes to it: work is
// wanted while the thread has not started on the newest count.
std::vector<uint8_t> newest(64000 + 768);
uint64_t newest_number = 0;
uint64_t newest_id = 0;
uint64_t started_id = 0;
// What the thread made, for picture `made_id`.
std::string made;
uint64_t made_id = 0;
bool made_ready = false;

void work() {
  std::vector<uint8_t> picture(64000 + 768);
  std::string out;
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    wake.wait(held, [] { return stopping || newest_id != started_id; });
    if (stopping) return;
    const uint64_t id = newest_id;
    started_id = id;
    std::memcpy(picture.data(), newest.data(), picture.size());
    busy = true;
    held.unlock();
    out.clear();
    encode_fn(picture.data(), picture.data() + 64000, out);
    held.lock();
    busy = false;
    idle.notify_all();
    if (id == newest_id) {
      made.swap(out);
      made_id = id;
      made_ready = true;
      const char one = 1;
      if (write(ready_pipe[1], &one, 1) < 0) {
        // Full: a wake-up is on its way already.
      }
    }
  }
}

}  // namespace

bool encoding_start(encode_procedure encode, shown_procedure shown) {
  if (running) encoding_stop();
  if (pipe2(ready_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  encode_fn = encode;
  shown_fn = shown;
  stopping = false;
  busy = false;
  newest_id = started_id = made_id = 0;
  made_ready = false;
  try {
    worker = std::thread(work);
  } catch (...) {
    close(ready_pipe[0]);
    close(ready_pipe[1]);
    return false;
  }
  running = true;
  return true;
}

void encoding_stop() {
  if (!running) return;
  {
    std::lock_guard<std::mutex> held(lock);
    stopping = true;
  }
  wake.notify_all();
  worker.join();
  running = false;
  close(ready_pipe[0]);
  close(ready_pipe[1]);
  ready_pipe[0] = ready_pipe[1] = -1;
}

int encoding_ready_fd() { return ready_pipe[0]; }

bool encoding_offer(const uint8_t* frame, const uint8_t* levels, uint64_t frame_number) {
  std::lock_guard<std::mutex> held(lock);
  if (newest_id != 0 && std::memcmp(newest.data(), frame, 64000) == 0 &&
      std::memcmp(newest.data() + 64000, levels, 768) == 0) {
    return false;
  }
  std::memcpy(newest.data(), frame, 64000);
  std::memcpy(newest.data() + 64000, levels, 768);
  newest_number = frame_number;
  ++newest_id;
  made_ready = false;  // late now
  wake.notify_all();
  return true;
}

void encoding_wake_taken() {
  char drain[64];
  while (read(ready_pipe[0], drain, sizeof drain) > 0) {
  }
}

bool encoding_take(std::string& out, uint64_t& frame_number) {
  encoding_wake_taken();
  std::lock_guard<std::mutex> held(lock);
  if (!made_ready || made_id != newest_id) return false;
  // The thread waits for a newer picture: the encoder's state is ours.
  out += made;
  frame_number = newest_number;
  shown_fn(newest.data(), newest.data() + 64000);
  made_ready = false;
  return true;
}

void encoding_change(void (*change)()) {
  std::unique_lock<std::mutex> held(lock);
  idle.wait(held, [] { return !busy; });
  change();
  made_ready = false;
  if (newest_id != 0) {
    ++newest_id;
    wake.notify_all();
  }
}
