#pragma once

// A worker that is asked to stop as soon as a page whose URL holds a given
// text has arrived (any page when the text is empty): the stop then falls
// between the download and the reading of that page.

#include <string>

#include "worker/uniThread.h"

class TStopAfterPage : public TMyThread {
 public:
  TStopAfterPage(TJobHost& host, std::string urlPart) : TMyThread(host), urlPart_(std::move(urlPart)) {}

 protected:
  bool GetPage(const std::string& url, TStringList& lines) override {
    const bool loaded = TMyThread::GetPage(url, lines);
    if (url.find(urlPart_) != std::string::npos) Terminate();
    return loaded;
  }

 private:
  std::string urlPart_;
};
