#pragma once

// Pages from the sites: one download session for the whole job or command,
// a scratch file of its own, the pause after every download and one retry
// after a transport failure (PageLoader.h).

#include <atomic>
#include <filesystem>
#include <functional>

#include "common/HttpFetch.h"
#include "common/ScratchFile.h"
#include "common/SiteSettings.h"
#include "pages/PageSource.h"

class TNetworkPageSource : public TPageSource {
 public:
  // Downloads with site's settings, pausing pauseMs after each; the scratch
  // file goes in scratchFolder; a set *stop abandons a download at once.
  TNetworkPageSource(const TSiteSettings& site, int pauseMs, std::filesystem::path scratchFolder,
                     const std::atomic<bool>* stop);

  TPageLoad GetPage(const std::string& url, TTextLines& lines) override;
  TPageLoad PostPage(const THttpPost& post, TTextLines& lines) override;
  // 「作業ファイル <path> に書き込めませんでした。」
  std::string FileFailure() override;
  int LastHttpStatus() const override { return session_.LastHttpStatus; }

  // Runs about every 20 ms while a download or a pause waits, so that a
  // window that downloads on its own thread keeps handling its events.
  void SetWhileWaiting(std::function<void()> whileWaiting);

 private:
  TPageLoad Load(const std::function<TFetchResult()>& download, TTextLines& lines);

  THttpSession session_;
  int pauseMs_;
  TScratchFile scratch_;
  const std::atomic<bool>* stop_;
};
