#include <gtest/gtest.h>
#ifndef MINASERU_TESTSITE_CONTROL
#include <httplib.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "common/HttpFetch.h"
#include "common/SiteSettings.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSites.h"
#include "worker/readers/SagawaBranches.h"
#if !defined(_WIN32)
#include "testsite/RawRecorder.h"
#endif

namespace {

// The settings of a session that trusts the HTTPS test site.
TSiteSettings TrustingSettings() {
  TSiteSettings site;
  site.SagawaHost = HttpsSite().HostPort();
  site.CaFile = HttpsCertificateFile();
  return site;
}

class HttpFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpSite().ClearRequests();
    HttpsSite().ClearRequests();
    // A stale page in the target shows whether each download empties it first.
    std::ofstream(target_, std::ios::binary) << "stale page";
  }

  static std::string HttpUrl(const std::string& path) { return "http://" + HttpSite().HostPort() + path; }
  static std::string HttpsUrl(const std::string& path) { return "https://" + HttpsSite().HostPort() + path; }

  TFetchResult Get(const std::string& url) { return HttpGetToFile(session_, url, target_); }
  // The branch search's POST of body to the HTTPS site.
  TFetchResult Post(const std::string& body) {
    return HttpsPostToFile(session_, SagawaSearchPost(HttpsSite().HostPort(), body), target_);
  }

  std::string Stored() const { return ReadFileBytes(target_); }

  TTempDir dir_;
  std::filesystem::path target_ = dir_.Path() / "tmp.dat";
  THttpSession session_{TrustingSettings()};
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
    EXPECT_EQ(Get(HttpUrl(c.path)), TFetchResult::Completed);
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
      {"untrusted certificate", "https://" + UntrustedHttpsHostPort() + "/bytes/10"},
  };
  THttpSession session(TrustingSettings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(target_, std::ios::binary) << "stale page";
    EXPECT_EQ(HttpGetToFile(session, c.url, target_), TFetchResult::TransportFailed);
    EXPECT_NE(Stored(), "stale page");
  }
  // A refused connection leaves the file there and empty.
  EXPECT_EQ(HttpGetToFile(session, cases[0].url, target_), TFetchResult::TransportFailed);
  EXPECT_TRUE(std::filesystem::exists(target_));
  EXPECT_EQ(Stored(), "");
}

TEST_F(HttpFetchTest, ATargetThatCannotBeWrittenIsNotASiteFailure) {
  const std::filesystem::path unwritable = dir_.Path() / "missing" / "tmp.dat";
  EXPECT_EQ(HttpGetToFile(session_, HttpUrl("/bytes/3"), unwritable), TFetchResult::FileFailed);
  EXPECT_EQ(HttpsPostToFile(session_, {"https://x/branch_search/", "a=1", {}}, unwritable), TFetchResult::FileFailed);
  EXPECT_TRUE(HttpSite().Requests().empty());
  EXPECT_TRUE(HttpsSite().Requests().empty());
}

TEST_F(HttpFetchTest, BytesAUrlMayNotHoldAreSentEncoded) {
  ASSERT_EQ(Get(HttpUrl("/bytes/2?v=A /\x93\x8C\"&w=%41")), TFetchResult::Completed);
  ASSERT_EQ(HttpSite().Requests().size(), 1u);
  EXPECT_EQ(HttpSite().Requests()[0].Target, "/bytes/2?v=A%20/%93%8C%22&w=%41");
}

TEST_F(HttpFetchTest, GetSendsExactlyTheBrowserHeaders) {
  ASSERT_EQ(Get(HttpUrl("/bytes/3?a=1&b=%93s")), TFetchResult::Completed);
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
  EXPECT_EQ(Get(HttpsUrl("/bytes/5")), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "abcde");
}

TEST_F(HttpFetchTest, PostSendsTheBranchSearchRequest) {
  const std::string body = "&lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1";
  const std::string referrer = "https://" + HttpsSite().HostPort() + "/branch_search/";
  ASSERT_EQ(Post(body), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "[{\"posted\":\"" + body + "\"}]");

  const auto requests = HttpsSite().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const TRecordedRequest& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Target, "/branch_search/");
  EXPECT_EQ(r.Version, "HTTP/1.0");
  EXPECT_EQ(r.Header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:106.0) Gecko/20100101 Firefox/106.0");
  EXPECT_EQ(r.Header("Accept"), "application/json, text/javascript, */*; q=0.01");
  EXPECT_EQ(r.Header("Accept-Language"), "ja,en-US;q=0.7,en;q=0.3");
  EXPECT_EQ(r.Header("Accept-Encoding"), "none");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(r.Header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(r.Header("Referer"), referrer);
  EXPECT_EQ(r.HeaderCount("Referer"), 1u);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(SentHeaderNames(r),
            (std::set<std::string>{"Host", "User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Content-Type",
                                   "X-Requested-With", "Referer", "Content-Length"}));
  EXPECT_EQ(r.Body, body);
}

TEST_F(HttpFetchTest, PostFailsWithoutTrustOrHost) {
  EXPECT_EQ(HttpsPostToFile(session_, SagawaSearchPost(UntrustedHttpsHostPort(), "a=1"), target_),
            TFetchResult::TransportFailed);
  EXPECT_EQ(Stored(), "");

  EXPECT_EQ(HttpsPostToFile(session_, SagawaSearchPost("", "a=1"), target_), TFetchResult::TransportFailed);
  EXPECT_TRUE(HttpsSite().Requests().empty());
}

#if !defined(_WIN32)
// Linux reads the system's proxy settings from the environment; Windows
// keeps them in its own settings, which WinINet reads.
TEST_F(HttpFetchTest, GetIgnoresTheEnvironmentProxyAndPostUsesIt) {
  TRawRecorder proxy;
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  setenv("http_proxy", proxyUrl.c_str(), 1);
  setenv("https_proxy", proxyUrl.c_str(), 1);
  const TFetchResult got = Get(HttpUrl("/bytes/2"));
  const TFetchResult posted = Post("a=1");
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
#endif

TEST_F(HttpFetchTest, AStalledBodyIsAbandonedWhenCancelled) {
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelledAt;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelledAt = std::chrono::steady_clock::now();
    cancel = true;
  });
  const TFetchResult result = HttpGetToFile(session_, HttpUrl("/stall"), target_, &cancel);
  const auto returnedAt = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_EQ(result, TFetchResult::Cancelled);
  // Well under the 60 s stall limit; the benchmark measures the real delay.
  EXPECT_LT(returnedAt - cancelledAt, std::chrono::seconds(2));
}

TEST_F(HttpFetchTest, ABodyThatTricklesInIsCutAtTheSessionsTimeLimit) {
  TSiteSettings site = TrustingSettings();
  site.DownloadTimeoutMs = 1000;
  THttpSession session(site);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGetToFile(session, HttpUrl("/drip"), target_), TFetchResult::TransportFailed);
  const auto took = std::chrono::steady_clock::now() - start;
  // Two bytes a second never trip the 60 s stall limit; the site would go
  // on for 65 s. (The library keeps its own clock: a margin either way.)
  EXPECT_GE(took, std::chrono::milliseconds(site.DownloadTimeoutMs / 2));
  EXPECT_LT(took, std::chrono::seconds(10));
  // The session goes on: the next download is whole.
  EXPECT_EQ(HttpGetToFile(session, HttpUrl("/bytes/3"), target_), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "abc");
}

TEST_F(HttpFetchTest, ASessionKeepsOneConnectionPerHost) {
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Get(HttpUrl("/bytes/3")), TFetchResult::Completed);
    ASSERT_EQ(Get(HttpsUrl("/bytes/3")), TFetchResult::Completed);
  }
  EXPECT_EQ(HttpSite().Connections(), 1u);
  EXPECT_EQ(HttpsSite().Connections(), 1u);

  // Another session does not borrow them; WinINet keeps its connections
  // for the whole process.
  THttpSession other(TrustingSettings());
  ASSERT_EQ(HttpGetToFile(other, HttpUrl("/bytes/3"), target_), TFetchResult::Completed);
  EXPECT_EQ(HttpSite().Connections(), kWinInet ? 1u : 2u);
}

TEST_F(HttpFetchTest, CookiesGoBackWithinASessionOnly) {
  ASSERT_EQ(Get(HttpUrl("/cookie/set?v=abc")), TFetchResult::Completed);
  ASSERT_EQ(Get(HttpUrl("/cookie/show")), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "cookie:sid=abc");
  // A redirect's target gets them too.
  ASSERT_EQ(Get(HttpUrl("/redirect-to?url=/cookie/show")), TFetchResult::Completed);
  EXPECT_EQ(Stored(), "cookie:sid=abc");

  // The next session starts without them; WinINet keeps cookies for the
  // whole process.
  THttpSession next(TrustingSettings());
  ASSERT_EQ(HttpGetToFile(next, HttpUrl("/cookie/show"), target_), TFetchResult::Completed);
  EXPECT_EQ(Stored(), kWinInet ? "cookie:sid=abc" : "cookie:");
}

// This test starts a site of its own with the server's connection options
// changed, which only the in-process site allows.
#ifndef MINASERU_TESTSITE_CONTROL
TEST_F(HttpFetchTest, AConnectionTheServerClosedIsOpenedAgain) {
  struct Case {
    const char* name;
    std::function<void(httplib::Server&)> configure;
    std::chrono::milliseconds idle;
  };
  const Case cases[] = {
      {"closed after every response", [](httplib::Server& server) { server.set_keep_alive_max_count(1); },
       std::chrono::milliseconds(0)},
      {"closed while idle", [](httplib::Server& server) { server.set_keep_alive_timeout(1); },
       std::chrono::milliseconds(1200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestSite site;
    AddFetchHandlers(site);
    c.configure(site.Server());
    site.Start();
    const std::string url = "http://" + site.HostPort() + "/bytes/4";
    for (int i = 0; i < 3; ++i) {
      if (i > 0) std::this_thread::sleep_for(c.idle);
      EXPECT_EQ(Get(url), TFetchResult::Completed);
      EXPECT_EQ(Stored(), "abcd");
    }
    EXPECT_EQ(site.Connections(), 3u);
  }
}
#endif

TEST_F(HttpFetchTest, RedirectsNeverLeaveHttpsForHttp) {
  struct Case {
    std::string from;
    std::string to;
    TFetchResult result;
  };
  const Case cases[] = {
      {HttpsUrl(""), HttpUrl("/bytes/3"), TFetchResult::TransportFailed},
      {HttpsUrl(""), "HTTP://" + HttpSite().HostPort() + "/bytes/3", TFetchResult::TransportFailed},
      {HttpsUrl(""), HttpsUrl("/bytes/3"), TFetchResult::Completed},
      {HttpsUrl(""), "/bytes/3", TFetchResult::Completed},
      {HttpUrl(""), HttpsUrl("/bytes/3"), TFetchResult::Completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    HttpSite().ClearRequests();
    EXPECT_EQ(Get(c.from + "/redirect-to?url=" + c.to), c.result);
    if (c.result == TFetchResult::TransportFailed) {
      EXPECT_EQ(Stored(), "");
      EXPECT_TRUE(HttpSite().Requests().empty());  // the plain URL is never asked for
    } else {
      EXPECT_EQ(Stored(), "abc");
    }
  }
}

TEST_F(HttpFetchTest, ABodyOverTheLimitIsAbandoned) {
  const std::int64_t over = kMaxBodyBytes + 1024 * 1024;  // 65 MiB
  struct Case {
    std::string path;
    TFetchResult result;
  };
  const Case cases[] = {
      {"/large/" + std::to_string(kMaxBodyBytes), TFetchResult::Completed},
      {"/large/" + std::to_string(over), TFetchResult::TransportFailed},          // declared length
      {"/large-chunked/" + std::to_string(over), TFetchResult::TransportFailed},  // found while reading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Get(HttpUrl(c.path)), c.result);
    EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(target_)), kMaxBodyBytes);
  }
}

TEST_F(HttpFetchTest, ATransferLetsItsCallerHandleEventsWhileItWaits) {
  std::atomic<bool> cancel{false};
  int calls = 0;
  session_.WhileWaiting = [&] {
    if (++calls == 3) cancel = true;
  };
  EXPECT_EQ(HttpGetToFile(session_, HttpUrl("/stall"), target_, &cancel), TFetchResult::Cancelled);
  EXPECT_EQ(calls, 3);
}

}  // namespace
