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

// An area's name and a notice may hold what a page held; on the terminal
// (live or one line per item) only the program's own "\r\x1b[K" acts.
TEST(CliJobEvents, TextOfThePagesShowsItsControlCharactersWrittenOut) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "live line" : "one line per item");
    std::ostringstream err;
    TCliJobEvents events(err, live);
    TJobProgress progress;
    progress.Step = TProgressStep::ItemStarted;
    progress.ItemsDone = 1;
    progress.ItemsTotal = 2;
    progress.AreaLabel = Utf8ToCp932("東京都千代田区\x1b]0;owned\x07");
    events.Progress(progress);
    events.Notice("丸の内\x1b[2J\r\nforged");
    std::string text = err.str();
    // The live line shortens a long name.
    EXPECT_NE(text.find("千代田区\\x1b]0;"), std::string::npos) << text;
    EXPECT_NE(text.find("丸の内\\x1b[2J\\x0d\\x0aforged\n"), std::string::npos) << text;
    for (std::size_t at = text.find("\r\x1b[K"); at != std::string::npos; at = text.find("\r\x1b[K")) text.erase(at, 4);
    EXPECT_EQ(text.find_first_of("\x1b\x07\r"), std::string::npos) << text;
  }
}

}  // namespace
