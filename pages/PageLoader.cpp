#include "pages/PageLoader.h"

#include <chrono>
#include <thread>

#include "common/TextLines.h"

void PauseUnlessCancelled(int ms, const std::atomic<bool>* cancel, const std::function<void()>& whileWaiting) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (cancel != nullptr && *cancel) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    if (whileWaiting) whileWaiting();
  }
}

TPageLoad LoadPage(const std::function<TFetchResult()>& download, const std::filesystem::path& scratch, int pauseMs,
                   const std::atomic<bool>* cancel, TTextLines& lines, const std::function<void()>& whileWaiting) {
  lines.clear();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TFetchResult result = download();
    PauseUnlessCancelled(pauseMs, cancel, whileWaiting);
    switch (result) {
      case TFetchResult::Completed:
        LoadLines(scratch, lines);
        return TPageLoad::Loaded;
      case TFetchResult::FileFailed:
        return TPageLoad::FileFailed;
      case TFetchResult::Cancelled:
        return TPageLoad::Cancelled;
      case TFetchResult::TransportFailed:
        if (cancel != nullptr && *cancel) return TPageLoad::Cancelled;
        break;
    }
  }
  return TPageLoad::Unreachable;
}
