#include "worker/SyncQueue.h"

void TSyncQueue::RunAndWait(const std::function<void()>& call) {
  std::unique_lock lock(mutex_);
  bool done = false;
  queue_.push_back({&call, &done});
  wake_.notify_all();
  wake_.wait(lock, [&] { return done; });
}

bool TSyncQueue::PumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds idle, const std::function<void()>& onIdle) {
  std::unique_lock lock(mutex_);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const auto until = std::min(deadline, std::chrono::steady_clock::now() + idle);
    if (!wake_.wait_until(lock, until, [&] { return !queue_.empty(); })) {
      if (onIdle) {
        lock.unlock();
        onIdle();
        lock.lock();
      }
      continue;
    }
    const TItem item = queue_.front();
    queue_.pop_front();
    lock.unlock();
    (*item.Call)();
    lock.lock();
    *item.Done = true;
    wake_.notify_all();
  }
  return true;
}
