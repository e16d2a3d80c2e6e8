#include "worker/RequestText.h"

#include <gtest/gtest.h>

#include "tests/support/Sjis.h"

TEST(FormUrlEncode, EncodesEveryByteButTheSafeOnes) {
  EXPECT_EQ(FormUrlEncode("a b&c=d/e"), "a+b%26c%3Dd%2Fe");
  EXPECT_EQ(FormUrlEncode(Sjis("都")), "%93s");
  EXPECT_EQ(FormUrlEncode("AZaz09*@._-$!'()"), "AZaz09*@._-$!'()");
  EXPECT_EQ(FormUrlEncode(std::string("\0\x1F~%+,\xFF", 7)), "%00%1F%7E%25%2B%2C%FF");
}

TEST(WorkItemRequest, BuildsTheRequestOfEachKind) {
  struct Case {
    const char* name;
    OutputKind kind;
    TStringList fields;
    std::string expected;
  };
  const Case cases[] = {
      {"centers: the city code unchanged", OutputKind::YamatoCenters,
       {Sjis("東京都"), Sjis("千代田区"), "13101", "35.69", "139.75"}, "&type=AddrL&adcd=13101"},
      {"area stores: completed with prefecture and city", OutputKind::YamatoAreaStores,
       {Sjis("東京都"), Sjis("千代田区"), Sjis("丸の内"), "&X=1"},
       "ACTID=JSP_SNAL0020&KEN=%93%8C%8B%9E%93s&SIK_NM=%90%E7%91%E3%93c%8B%E6&X=1"},
      {"area stores: a complete query passes unchanged", OutputKind::YamatoAreaStores,
       {Sjis("東京都"), Sjis("千代田区"), Sjis("丸の内"), "ACTID=J&KEN=1"}, "ACTID=J&KEN=1"},
      {"area stores: ACTID= is found byte for byte, after any byte", OutputKind::YamatoAreaStores,
       {Sjis("東京都"), Sjis("千代田区"), Sjis("丸の内"), "&Q=\x83" "ACTID=5"}, "&Q=\x83" "ACTID=5"},
      {"branches: names in UTF-8", OutputKind::SagawaBranches,
       {Sjis("東京都"), Sjis("千代田区"), "13101", "35.6", "139.7"},
       "&lat=35.6&lon=139.7&store_type=1%2C2%2C3&tod=%E6%9D%B1%E4%BA%AC%E9%83%BD"
       "&shk=%E5%8D%83%E4%BB%A3%E7%94%B0%E5%8C%BA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WorkItemRequest(c.kind, c.fields), c.expected);
  }
}
