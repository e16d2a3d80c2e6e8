#include "common/PageLoader.h"

#include <chrono>
#include <thread>

#include "common/TextLines.h"

void PauseUnlessCancelled(int ms, const std::atomic<bool>* cancel) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (cancel != nullptr && *cancel) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
  }
}

TPageLoad LoadPage(const std::function<bool()>& download, const std::filesystem::path& scratch, int pauseMs,
                   const std::atomic<bool>* cancel, TStringList& lines) {
  lines.clear();
  const auto cancelled = [&] { return cancel != nullptr && *cancel; };
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool ok = download();
    PauseUnlessCancelled(pauseMs, cancel);
    if (ok) {
      LoadLines(scratch, lines);
      return TPageLoad::Loaded;
    }
    if (cancelled()) return TPageLoad::Cancelled;
  }
  return TPageLoad::Unreachable;
}
