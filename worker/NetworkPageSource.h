#pragma once

// The pages of a job from the carriers' sites: one download session for the
// whole job, a scratch file of its own, the pause after every download and
// one retry after a transport failure (common/PageLoader.h).

#include <atomic>
#include <filesystem>

#include "common/HttpFetch.h"
#include "common/ScratchFile.h"
#include "common/SiteSettings.h"
#include "worker/PageSource.h"

class TNetworkPageSource : public TPageSource {
 public:
  // Downloads with site's settings, pausing pauseMs after each; the scratch
  // file goes in scratchFolder; a set *stop abandons a download at once.
  TNetworkPageSource(const TSiteSettings& site, int pauseMs, std::filesystem::path scratchFolder,
                     const std::atomic<bool>* stop);

  TPageLoad GetPage(const std::string& url, TStringList& lines) override;
  TPageLoad PostPage(const std::string& body, const std::string& path, const std::string& referrer,
                     TStringList& lines) override;
  std::string FileFailure() override;

 private:
  THttpSession session_;
  int pauseMs_;
  TScratchFile scratch_;
  const std::atomic<bool>* stop_;
};
