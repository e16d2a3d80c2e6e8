// The controlled sites through their control server, seen from a client
// that sends and reads raw bytes: whatever a test sets or a site records
// must cross the control channel unchanged.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestSites.h"
#include "testsite/LoopbackHttp.h"

namespace {

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TLoopbackReply Get(const std::string& target, const std::string& cookie = "") {
  return LoopbackExchange(HttpSite().Port(), "GET " + target + " HTTP/1.0\r\n" +
                                                 (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n");
}

TLoopbackReply PostForm(const std::string& path, const std::string& body) {
  return LoopbackExchange(HttpSite().Port(), "POST " + path +
                                                 " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                                 "Content-Length: " +
                                                 std::to_string(body.size()) + "\r\n\r\n" + body);
}

bool HasLine(const TLoopbackReply& reply, const std::string& line) {
  return reply.Head.find("\r\n" + line + "\r\n") != std::string::npos;
}

class TestSiteControlTest : public ::testing::Test {
 protected:
  void SetUp() override { HttpSite().ClearRequests(); }
  void TearDown() override { HttpSite().ClearPages(); }
};

TEST_F(TestSiteControlTest, PagesAreServedByteForByte) {
  struct Case {
    std::string target;
    std::string body;
    std::string contentType;
    int status = 200;
  };
  std::string large(1 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  const Case cases[] = {
      {"/all-bytes", AllBytes() + AllBytes(), "application/octet-stream"},
      {"/empty", "", "text/plain"},
      // A target and a body that look like the channel's own fields.
      {"/q?a=%E6%9D%B1&b=1+2&c=3:4,", "4:look,like a field,\r\n\r\n", "text/html; charset=Shift_JIS"},
      {"/large", large, "application/octet-stream"},
      // A rate limit's answer, a page of text all the same.
      {"/busy", "<p>Service Unavailable</p>", "text/html", 503},
  };
  std::vector<std::string> targets;
  for (const Case& c : cases) {
    HttpSite().SetPage(c.target, c.body, c.contentType);
    if (c.status != 200) HttpSite().SetPageStatus(c.target, c.status);
    targets.push_back(c.target);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const TLoopbackReply reply = Get(c.target);
    EXPECT_EQ(reply.Status, c.status);
    EXPECT_TRUE(reply.Body == c.body) << reply.Body.size() << " bytes instead of " << c.body.size();
    EXPECT_TRUE(HasLine(reply, "Content-Type: " + c.contentType)) << reply.Head;
  }
  EXPECT_EQ(HttpSite().Targets(), targets);
}

TEST_F(TestSiteControlTest, ACookieIsSetAndChoosesThePage) {
  HttpSite().SetPage("/c", "plain");
  HttpSite().SetPageCookie("/c", "sid=7");
  HttpSite().SetPageForCookie("/c", "sid=7", "known");
  const TLoopbackReply first = Get("/c");
  EXPECT_EQ(first.Body, "plain");
  EXPECT_TRUE(HasLine(first, "Set-Cookie: sid=7; Path=/")) << first.Head;
  EXPECT_EQ(Get("/c", "a=1; sid=7").Body, "known");

  HttpSite().ClearPages();
  EXPECT_EQ(Get("/c").Status, 404);
}

TEST_F(TestSiteControlTest, AFormAnswerNeedsAllItsFields) {
  HttpSite().SetFormAnswer("/form", {{"tod", "東京都"}, {"k", "a&b"}}, "answer", "text/plain");
  struct Case {
    std::string body;
    std::string answer;
  };
  const Case cases[] = {
      {"tod=%E6%9D%B1%E4%BA%AC%E9%83%BD&k=a%26b&x=1", "answer"},
      {"tod=%E6%9D%B1%E4%BA%AC%E9%83%BD&k=a", "[{\"posted\":\"tod=%E6%9D%B1%E4%BA%AC%E9%83%BD&k=a\"}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(PostForm("/form", c.body).Body, c.answer);
  }
}

TEST_F(TestSiteControlTest, RequestsComeBackAsReceived) {
  const std::string body = AllBytes();
  const TLoopbackReply reply =
      LoopbackExchange(HttpSite().Port(),
                       "POST /echo?x=%00 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Twice: one\r\nx-twice: two: with a colon\r\n"
                       "X-Bytes: \x93\x8C\r\nConnection: close\r\nContent-Length: 256\r\n\r\n" +
                           body);
  ASSERT_EQ(reply.Status, 200);

  const std::vector<TRecordedRequest> requests = HttpSite().Requests();
  ASSERT_EQ(requests.size(), 1u);
  const TRecordedRequest& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Target, "/echo?x=%00");
  EXPECT_EQ(r.Version, "HTTP/1.1");
  EXPECT_TRUE(r.Body == body);
  EXPECT_EQ(r.Header("X-TWICE"), "one");
  EXPECT_EQ(r.HeaderCount("x-Twice"), 2u);
  EXPECT_EQ(r.Header("X-Bytes"), "\x93\x8C");
  EXPECT_EQ(r.RemotePort, reply.LocalPort);
  EXPECT_EQ(HttpSite().Connections(), 1u);

  HttpSite().ClearRequests();
  EXPECT_TRUE(HttpSite().Requests().empty());
}

TEST(TestSiteControl, TextIsConvertedByTheSitesProcess) {
  struct Case {
    const char* utf8;
    const char* charset;
    std::string bytes;
  };
  const Case cases[] = {
      {"東京", "CP932", "\x93\x8C\x8B\x9E"},
      {"①～ｱ", "EUC-JP-MS", "\xAD\xA1\xA1\xC1\x8E\xB1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(Utf8ToCharset(c.utf8, c.charset), c.bytes);
  }
  EXPECT_THROW(Utf8ToCharset("\xF0\x9F\x98\x80", "CP932"), std::runtime_error);
}

TEST(TestSiteControl, AnOperationTheServerRefusesThrows) {
  TTestSite unknown("gopher", HttpSite().Port());
  EXPECT_THROW(unknown.ClearPages(), std::runtime_error);
}

}  // namespace
