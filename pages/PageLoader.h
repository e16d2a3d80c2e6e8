#pragma once

// One page of a walk over a carrier's site: the download, the pause that
// spaces the requests, one retry after a transport failure, and the lines.

#include <atomic>
#include <filesystem>
#include <functional>

#include "common/HttpFetch.h"
#include "common/TextLines.h"

enum class TPageLoad {
  Loaded,       // the page arrived; its lines are loaded
  Unreachable,  // two transport failures in a row: the site cannot be reached
  Cancelled,    // the stop flag was set before the page arrived
  FileFailed,   // the scratch file could not be written
};

// Runs download (which writes the page into scratch), pauses pauseMs, and on
// a transport failure tries once more after another pause. On Loaded, lines
// holds the page; otherwise it is empty, so a failed page can never be read
// as one. whileWaiting, when set, runs about every 20 ms of a pause.
TPageLoad LoadPage(const std::function<TFetchResult()>& download, const std::filesystem::path& scratch, int pauseMs,
                   const std::atomic<bool>* cancel, TTextLines& lines, const std::function<void()>& whileWaiting = {});

// Sleeps ms milliseconds, or less when *cancel gets set; runs whileWaiting,
// when set, about every 20 ms.
void PauseUnlessCancelled(int ms, const std::atomic<bool>* cancel, const std::function<void()>& whileWaiting = {});
