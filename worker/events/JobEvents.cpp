#include "worker/events/JobEvents.h"

#include <algorithm>
#include <cstdio>

#include "common/CodePage.h"
#include "common/SjisText.h"

std::string ShownAreaLabel(const std::string& areaLabel) {
  constexpr std::size_t kMaxBytes = 22;
  if (areaLabel.size() <= kMaxBytes) return areaLabel;
  return std::string(SjisLeftBytes(areaLabel, kMaxBytes)) + "...";
}

TStatusTexts StatusTexts(const TJobProgress& progress) {
  // The blank, the parentheses and the slash are ASCII.
  static const std::string kFound = Utf8ToCp932("件 取得中 (");
  static const std::string kItems = Utf8ToCp932("件 取得中");
  const TJobCounters& c = progress.Counters;
  TStatusTexts texts{ShownAreaLabel(progress.AreaLabel), {}};
  if (progress.Step == TProgressStep::ItemStarted) {
    static const std::string kStarted = Utf8ToCp932("取得中 (地域 ");
    texts.Status2 = kStarted + std::to_string(progress.ItemsDone) + "/" + std::to_string(progress.ItemsTotal) + ")";
  } else if (progress.Step == TProgressStep::Found) {
    texts.Status2 =
        std::to_string(c.Found) + kFound + std::to_string(c.Processed) + "/" + std::to_string(c.Total) + ")";
  } else {
    texts.Status2 = std::to_string(c.Processed) + "/" + std::to_string(c.Total) + kItems;
  }
  return texts;
}

std::string TimeLeftText(std::int64_t leftMs) {
  if (leftMs < 0) return {};
  const std::int64_t minutes = (leftMs + 30000) / 60000;
  if (minutes < 1) return "1分未満";
  if (minutes < 60) return "約" + std::to_string(minutes) + "分";
  return "約" + std::to_string(minutes / 60) + "時間" + std::to_string(minutes % 60) + "分";
}

std::string ElapsedText(std::int64_t elapsedMs) {
  const std::int64_t seconds = std::max<std::int64_t>(elapsedMs, 0) / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof(text), "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

std::string JobTitle(const TJobProgress& progress) {
  // The item just begun is not done yet.
  const int finished = std::max(progress.ItemsDone - 1, 0);
  const int percent = progress.ItemsTotal > 0 ? finished * 100 / progress.ItemsTotal : 0;
  std::string title = "ミナセル - " + std::to_string(percent) + "%";
  const std::string left = TimeLeftText(progress.LeftMs);
  if (!left.empty()) title += " 残り " + left;
  return title;
}

std::int64_t EstimateLeftMs(int done, std::int64_t elapsedMs, int remaining) {
  if (done <= 0 || elapsedMs < 0) return -1;
  return elapsedMs * remaining / done;
}
