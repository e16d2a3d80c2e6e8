#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "common/SiteSettings.h"
#include "common/uniCommon.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSites.h"
#include "testsite/RawRecorder.h"

namespace {

class HttpFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSiteSettings site;
    site.SagawaHost = HttpsSite().HostPort();
    site.CaFile = HttpsCertificateFile();
    SetCurrentSiteSettings(site);
    HttpSite().ClearRequests();
    HttpsSite().ClearRequests();
    // A stale page in the target shows whether each download empties it first.
    std::ofstream(target_, std::ios::binary) << "stale page";
  }
  void TearDown() override { SetCurrentSiteSettings(TSiteSettings{}); }

  static std::string HttpUrl(const std::string& path) { return "http://" + HttpSite().HostPort() + path; }

  std::string Stored() const { return ReadFileBytes(target_); }

  TTempDir dir_;
  std::filesystem::path target_ = dir_.Path() / "tmp.dat";
};

std::string Pattern(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

// The request headers as sent, without the pseudo headers the server adds.
std::set<std::string> SentHeaderNames(const TRecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.Headers) {
    if (name.rfind("REMOTE_", 0) != 0 && name.rfind("LOCAL_", 0) != 0) names.insert(name);
  }
  return names;
}

TEST_F(HttpFetchTest, StoresEveryBodyAsItArrives) {
  struct Case {
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"/bytes/0", ""},
      {"/bytes/1000", Pattern(1000)},
      {"/bytes/1001", Pattern(1001)},
      {"/bytes/300000", Pattern(300000)},
      // Zero bytes are data: nothing after them is lost.
      {"/zero", std::string("head\0tail", 9) + std::string(1500, 'x') + std::string("\0end", 4)},
      {"/status/404", "error page 404"},
      {"/status/500", "error page 500"},
      // Declared as gzip, stored undecoded.
      {"/gzip", std::string("\x1f\x8b\x08\x00raw", 7)},
      {"/redirect/10", "landed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::ofstream(target_, std::ios::binary) << "stale page";
    EXPECT_EQ(HttpGetToFile(HttpUrl(c.path), target_), TFetchResult::Completed);
    EXPECT_EQ(Stored(), c.body);
  }
}

TEST_F(HttpFetchTest, TransportFailuresReportFalseAndLeaveNoStalePage) {
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"},
      {"connection lost before the body", HttpUrl("/drop")},
      {"more than ten redirects", HttpUrl("/redirect/11")},
      {"untrusted certificate", "https://" + HttpsSite().HostPort() + "/bytes/10"},
  };
  TSiteSettings untrusting = CurrentSiteSettings();
  untrusting.CaFile.clear();
  SetCurrentSiteSettings(untrusting);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(target_, std::ios::binary) << "stale page";
    EXPECT_EQ(HttpGetToFile(c.url, target_), TFetchResult::TransportFailed);
    EXPECT_NE(Stored(), "stale page");
  }
  // A refused connection leaves the file there and empty.
  EXPECT_EQ(HttpGetToFile(cases[0].url, target_), TFetchResult::TransportFailed);
  EXPECT_TRUE(std::filesystem::exists(target_));
  EXPECT_EQ(Stored(), "");
}

TEST_F(HttpFetchTest, ATargetThatCannotBeWrittenIsNotASiteFailure) {
  const std::filesystem::path unwritable = dir_.Path() / "missing" / "tmp.dat";
  EXPECT_EQ(HttpGetToFile(HttpUrl("/bytes/3"), unwritable), TFetchResult::FileFailed);
  EXPECT_EQ(HttpsPostToFile("a=1", unwritable, "/branch_search/", "https://x/"), TFetchResult::FileFailed);
  EXPECT_TRUE(HttpSite().Requests().empty());
  EXPECT_TRUE(HttpsSite().Requests().empty());
}

TEST_F(HttpFetchTest, BytesAUrlMayNotHoldAreSentEncoded) {
  ASSERT_EQ(HttpGetToFile(HttpUrl("/bytes/2?v=A /\x93\x8C\"&w=%41"), target_), TFetchResult::Completed);
  ASSERT_EQ(HttpSite().Requests().size(), 1u);
  EXPECT_EQ(HttpSite().Requests()[0].Target, "/bytes/2?v=A%20/%93%8C%22&w=%41");
}

TEST_F(HttpFetchTest, GetSendsExactlyTheBrowserHeaders) {
  ASSERT_EQ(HttpGetToFile(HttpUrl("/bytes/3?a=1&b=%93s"), target_), TFetchResult::Completed);
  const auto requests = HttpSite().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const TRecordedRequest& r = requests[0];
  EXPECT_EQ(r.Method, "GET");
  EXPECT_EQ(r.Target, "/bytes/3?a=1&b=%93s");
  EXPECT_EQ(r.Version, "HTTP/1.1");
  EXPECT_EQ(r.Header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:73.0) Gecko/20100101 Firefox/73.0");
  EXPECT_EQ(r.Header("Accept"), "*/*");
  EXPECT_EQ(r.Header("Accept-Language"), "ja,en-US;q=0.7,en;q=0.3");
  EXPECT_EQ(r.Header("Accept-Encoding"), "none");
  EXPECT_EQ(r.HeaderCount("Accept-Encoding"), 1u);
  EXPECT_EQ(r.Header("Connection"), "keep-alive");
  EXPECT_EQ(SentHeaderNames(r), (std::set<std::string>{"Host", "User-Agent", "Accept", "Accept-Language",
                                                        "Accept-Encoding", "Connection"}));
  EXPECT_EQ(r.Body, "");
}

TEST_F(HttpFetchTest, GetFetchesHttpsUrlsOverVerifiedTls) {
  EXPECT_EQ(HttpGetToFile("https://" + HttpsSite().HostPort() + "/bytes/5", target_), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "abcde");
}

TEST_F(HttpFetchTest, PostSendsTheBranchSearchRequest) {
  const std::string body = "&lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1";
  const std::string referrer = "https://" + HttpsSite().HostPort() + "/branch_search/";
  ASSERT_EQ(HttpsPostToFile(body, target_, "/branch_search/", referrer), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "[{\"posted\":\"" + body + "\"}]");

  const auto requests = HttpsSite().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const TRecordedRequest& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Target, "/branch_search/");
  EXPECT_EQ(r.Version, "HTTP/1.0");
  EXPECT_EQ(r.Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:106.0) Gecko/20100101 Firefox/106.0");
  EXPECT_EQ(r.Header("Accept"), "application/json, text/javascript, */*; q=0.01");
  EXPECT_EQ(r.Header("Accept-Language"), "ja,en-US;q=0.7,en;q=0.3");
  EXPECT_EQ(r.Header("Accept-Encoding"), "none");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(r.Header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(r.Header("Referer"), referrer);
  EXPECT_EQ(r.HeaderCount("Referer"), 1u);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(SentHeaderNames(r),
            (std::set<std::string>{"Host", "User-Agent", "Accept", "Accept-Language", "Accept-Encoding",
                                   "Content-Type", "X-Requested-With", "Referer", "Content-Length"}));
  EXPECT_EQ(r.Body, body);
}

TEST_F(HttpFetchTest, PostFailsWithoutTrustOrHost) {
  TSiteSettings site = CurrentSiteSettings();
  site.CaFile.clear();
  SetCurrentSiteSettings(site);
  EXPECT_EQ(HttpsPostToFile("a=1", target_, "/branch_search/", "https://x/branch_search/"),
            TFetchResult::TransportFailed);
  EXPECT_EQ(Stored(), "");

  site.SagawaHost.clear();
  SetCurrentSiteSettings(site);
  EXPECT_EQ(HttpsPostToFile("a=1", target_, "/branch_search/", "https://x/branch_search/"),
            TFetchResult::TransportFailed);
  EXPECT_TRUE(HttpsSite().Requests().empty());
}

TEST_F(HttpFetchTest, GetIgnoresTheEnvironmentProxyAndPostUsesIt) {
  TRawRecorder proxy;
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  setenv("http_proxy", proxyUrl.c_str(), 1);
  setenv("https_proxy", proxyUrl.c_str(), 1);
  const TFetchResult got = HttpGetToFile(HttpUrl("/bytes/2"), target_);
  const TFetchResult posted = HttpsPostToFile("a=1", target_, "/branch_search/", "https://x/");
  unsetenv("http_proxy");
  unsetenv("https_proxy");

  EXPECT_EQ(got, TFetchResult::Completed);
  EXPECT_EQ(HttpSite().Requests().size(), 1u);
  EXPECT_EQ(posted, TFetchResult::TransportFailed);  // this proxy refuses every tunnel
  const auto heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("CONNECT " + HttpsSite().HostPort() + " HTTP/1.1\r\n", 0), 0u) << heads[0];
  EXPECT_TRUE(HttpsSite().Requests().empty());
}

TEST_F(HttpFetchTest, AStalledBodyIsAbandonedWhenCancelled) {
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelledAt;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelledAt = std::chrono::steady_clock::now();
    cancel = true;
  });
  const TFetchResult result = HttpGetToFile(HttpUrl("/stall"), target_, &cancel);
  const auto returnedAt = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(result, TFetchResult::Cancelled);
  // Well under the 60 s stall limit; the benchmark measures the real delay.
  EXPECT_LT(returnedAt - cancelledAt, std::chrono::seconds(2));
}

}  // namespace
