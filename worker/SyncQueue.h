#pragma once

// Hands calls from the worker to the thread that started it: the worker
// waits while the other thread runs the call, as a window's message loop
// runs a synchronised call. Used where no message loop exists (the command
// line, the tests).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TSyncQueue {
 public:
  // Worker side: hands call over and returns once it has run.
  void RunAndWait(const std::function<void()>& call);

  // Pumping side: runs handed-over calls until done() is true. When no call
  // comes for `idle`, runs onIdle() (if given) and goes on waiting. Returns
  // false when the deadline passes first.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline,
                 std::chrono::milliseconds idle = std::chrono::milliseconds(100),
                 const std::function<void()>& onIdle = {});

 private:
  struct TItem {
    const std::function<void()>* Call;
    bool* Done;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TItem> queue_;
};
