// The command line's progress on a terminal: one live line that names the
// work item as it begins, with the time elapsed and the time left.

#include "cli/CliJobEvents.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/CodePage.h"

namespace {

TEST(CliJobEvents, TheLiveLineNamesTheItemThatBeginsAndItsTimes) {
  std::ostringstream err;
  TCliJobEvents events(err, true);
  const auto step = [&](TProgressStep kind, int done, const char* area) {
    TJobProgress progress;
    progress.Step = kind;
    progress.ItemsDone = done;
    progress.ItemsTotal = 62;
    progress.AreaLabel = Utf8ToCp932(area);
    progress.Counters.Processed = 3;
    progress.Counters.Total = 3;
    progress.Counters.Found = 7;
    progress.ElapsedMs = 5'400;
    progress.LeftMs = 120'000;
    events.Progress(progress);
  };
  step(TProgressStep::Started, 0, "");
  step(TProgressStep::Found, 3, "東京都港区");
  step(TProgressStep::ItemStarted, 42, "東京都八王子市");
  const std::string text = err.str();
  const std::string last = text.substr(text.rfind('\r'));
  EXPECT_NE(last.find("42/62  東京都八王子市  取得中 (地域 42/62)  経過 0:05  残り 約2分"), std::string::npos) << last;
  EXPECT_EQ(last.find("港区"), std::string::npos) << last;
}

}  // namespace
