/*
 * Turns job progress into the two status labels' CP932 texts: the area label cut to fit, and a
 * counter text whose form depends on the step.
 */
#include "worker/JobEvents.h"

#include "common/CodePage.h"
#include "common/SjisText.h"

std::string ShownAreaLabel(const std::string& areaLabel) {
  // A label longer than 22 bytes keeps at most 22 bytes, taken by SjisLeftBytes, followed by
  // "...".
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
  // For example, Found 12, Processed 3 and Total 5 give "12件 取得中 (3/5)"; any other step gives
  // "3/5件 取得中".
  if (progress.Step == TProgressStep::Found) {
    texts.Status2 =
        std::to_string(c.Found) + kFound + std::to_string(c.Processed) + "/" + std::to_string(c.Total) + ")";
  } else {
    texts.Status2 = std::to_string(c.Processed) + "/" + std::to_string(c.Total) + kItems;
  }
  return texts;
}
