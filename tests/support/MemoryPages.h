#pragma once

// Pages held in memory instead of downloaded: a test sets the bytes of each
// URL (and of each branch-search body) and reads back what was asked for.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/TextLines.h"
#include "pages/PageSource.h"

class TMemoryPages : public TPageSource {
 public:
  // The bytes of the page at url; a URL without a page answers an empty page.
  void SetPage(const std::string& url, std::string bytes) { pages_[url] = std::move(bytes); }
  // The answer to a branch-search POST of body.
  void SetAnswer(const std::string& body, std::string bytes) { answers_[body] = std::move(bytes); }
  // Runs after each page has been handed out (the request as "GET url" or
  // "POST body"), on the job's thread.
  std::function<void(const std::string& request)> AfterPage;

  // Every request so far: "GET url" or "POST body".
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override {
    return Serve("GET " + url, pages_, url, lines);
  }
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override {
    return Serve("POST " + post.Body, answers_, post.Body, lines);
  }

 private:
  TPageLoad Serve(const std::string& request, const std::map<std::string, std::string>& from, const std::string& key,
                  TTextLines& lines) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const auto page = from.find(key);
    lines = TTextLines(page == from.end() ? std::string() : page->second);
    if (AfterPage) AfterPage(request);
    return TPageLoad::Loaded;
  }

  std::map<std::string, std::string> pages_;
  std::map<std::string, std::string> answers_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};
