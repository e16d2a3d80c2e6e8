#include "testsite/DemoSite.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

// The pages copy the line layout of the carriers' pages, not just their
// content: the scrapers find values by fixed line offsets from a marker, so
// an extra or a missing line would move a value into another column.

namespace {

constexpr char kPrefecture[] = "東京都";
constexpr int kPrefectureAreaId = 13;

struct TWard {
  const char* Name;
  const char* Code;      // the city code, the centers' search key
  int CityId;            // in the area database
  const char* MapQuery;  // what the search page's map link carries to the list page
};

const TWard kWards[] = {
    {"千代田区", "13101", 1, "lat=35.694003&lon=139.753595&adcd=13101&pos=1"},
    {"中央区", "13102", 2, "lat=35.670651&lon=139.771861&adcd=13102&pos=1"},
    {"港区", "13103", 3, "lat=35.658068&lon=139.751599&adcd=13103&pos=1"},
};

// A Yamato parcel center. The center pages and the area-store result pages
// both describe these, so the two listings agree as the carrier's would.
struct TCenter {
  const char* Id;  // of its detail page
  const char* Name;
  const char* Code;
  const char* PostalCode;
  const char* Address;  // with full-width digits, as the carrier writes them
  const char* Lat;      // Tokyo datum, in degrees
  const char* Lon;
  const char* WeekdayHours;
  const char* WeekendHours;  // Saturdays, Sundays and holidays
  const char* WeekdayDeadline;
  const char* WeekendDeadline;
  const char* Tel;
  const char* Fax;
  const char* Mobile;  // "" when the address-list search finds no number
  bool Parking;
  bool AllDay;
};

const TCenter kCenters[] = {
    {"DM1001", "千代田神田センター", "031101", "101-0054", "東京都千代田区神田錦町３－１", "35.6890", "139.7610",
     "8:00～21:00", "9:00～18:00", "19:00", "17:00", "03-0000-1101", "03-0000-1102", "080-0000-1101", true, false},
    {"DM1002", "千代田番町センター", "031102", "102-0084", "東京都千代田区二番町５－２", "35.6880", "139.7380",
     "8:00～20:00", "9:00～18:00", "18:00", "17:00", "03-0000-1201", "03-0000-1202", "", false, false},
    {"DM9001", "晴海ベイ集配センター", "031900", "104-0053", "東京都中央区晴海３－６－１", "35.6540", "139.7850",
     "0:00～24:00", "0:00～24:00", "22:00", "22:00", "03-0000-1901", "03-0000-1902", "080-0000-1901", true, true},
    {"DM2001", "中央日本橋センター", "031201", "103-0027", "東京都中央区日本橋２－３－４", "35.6790", "139.7760",
     "8:00～21:00", "9:00～18:00", "19:00", "17:00", "03-0000-2101", "03-0000-2102", "080-0000-2101", false, false},
    {"DM2002", "中央築地センター", "031202", "104-0045", "東京都中央区築地４－７－１", "35.6630", "139.7740",
     "8:00～20:00", "9:00～17:00", "18:00", "16:00", "03-0000-2201", "03-0000-2202", "080-0000-2201", true, false},
    {"DM3001", "港芝浦センター", "031301", "108-0023", "東京都港区芝浦１－２－３", "35.6430", "139.7590", "8:00～21:00",
     "9:00～18:00", "19:00", "17:00", "03-0000-3101", "03-0000-3102", "080-0000-3101", true, false},
    {"DM3002", "港麻布センター", "031302", "106-0045", "東京都港区麻布十番２－５－１", "35.6530", "139.7400",
     "8:00～20:00", "9:00～18:00", "18:00", "17:00", "03-0000-3201", "03-0000-3202", "", false, false},
};

// An entry of a ward's center list, in list order.
struct TListed {
  int Ward;  // index into kWards
  const char* CenterId;
  bool ShowsAddress;
};

const TListed kCenterLists[] = {
    // The carrier's list leaves some addresses blank; the shared center is
    // listed so on two wards and must still give one row only.
    {0, "DM1001", true},
    {0, "DM1002", true},
    {0, "DM9001", false},
    {1, "DM2001", true},
    {1, "DM2002", true},
    {1, "DM9001", false},
    // The list is a radius search, so it also holds a neighbouring ward's
    // center, which the scraper leaves out by its address.
    {2, "DM3001", true},
    {2, "DM2002", true},
    {2, "DM3002", true},
};

// A locality of the area-store listing and the center that serves it.
struct TLocality {
  int Ward;
  const char* Town;  // the search's town name (SIK_KN)
  const char* Name;  // LocalName
  const char* Machi;
  const char* CenterId;
  // The database holds a complete query whose first page is a form leading
  // to the result, instead of the short tail the job completes.
  bool ThroughForm;
};

// clang-format off
const TLocality kLocalities[] = {
    {0, "神田錦町", "神田錦町１丁目", "001", "DM1001", false},
    {0, "二番町", "二番町", "002", "DM1002", false},
    {0, "大手町", "大手町１丁目", "003", "DM1001", true},
    {1, "日本橋", "日本橋２丁目", "001", "DM2001", false},
    {1, "晴海", "晴海３丁目", "002", "DM9001", false},
    {2, "芝浦", "芝浦１丁目", "001", "DM3001", false},
    {2, "麻布十番", "麻布十番２丁目", "002", "DM3002", false},
};
// clang-format on

// A Sagawa branch.
struct TBranch {
  const char* Id;
  const char* Type;  // the search answer's type: "1" branch, "3" service center
  const char* Name;
  const char* PostalCode;
  const char* Address;
  int LatMs;  // Tokyo datum, in milliseconds of arc
  int LonMs;
  const char* WeekdayHours;
  const char* SaturdayHours;
  const char* Tel;
  const char* Fax;
  const char* PickupTel;
  const char* Area;
  const char* Note;
};

const TBranch kBranches[] = {
    {"9101", "1", "神田営業所", "101-0047", "東京都千代田区内神田２－１－１", 128491200, 503172000, "8:00～19:00",
     "8:00～17:00", "0570-00-9101", "03-0000-9101", "0120-00-9101", "千代田区内神田、神田美土代町", "駐車場　２台"},
    {"9102", "3", "九段サービスセンター", "102-0074", "東京都千代田区九段南１－５－１", 128502000, 503114400,
     "9:00～18:00", "9:00～17:00", "0570-00-9102", "03-0000-9102", "0120-00-9102", "千代田区九段南、九段北",
     "駐車場はありません"},
    {"9201", "1", "日本橋営業所", "103-0022", "東京都中央区日本橋室町１－２－３", 128473200, 503197200, "8:00～19:00",
     "8:00～17:00", "0570-00-9201", "03-0000-9201", "0120-00-9201", "中央区日本橋室町、日本橋本町", "駐車場　１台"},
    {"9202", "1", "勝どき営業所", "104-0054", "東京都中央区勝どき３－４－５", 128383200, 503208000, "8:00～20:00",
     "8:00～18:00", "0570-00-9202", "03-0000-9202", "0120-00-9202", "中央区勝どき、月島", "駐車場　３台"},
    {"9301", "1", "芝浦営業所", "108-0023", "東京都港区芝浦３－１－１", 128318400, 503110800, "8:00～19:00",
     "8:00～17:00", "0570-00-9301", "03-0000-9301", "0120-00-9301", "港区芝浦、海岸", "駐車場　２台"},
    {"9302", "3", "六本木サービスセンター", "106-0032", "東京都港区六本木６－２－１", 128386800, 503042400,
     "10:00～19:00", "10:00～17:00", "0570-00-9302", "03-0000-9302", "0120-00-9302", "港区六本木、西麻布",
     "駐車場はありません"},
    {"9303", "1", "港南営業所", "108-0075", "東京都港区港南２－１０－１", 128268000, 503092800, "8:00～19:00",
     "8:00～17:00", "0570-00-9303", "03-0000-9303", "0120-00-9303", "港区港南、芝浦４丁目", "駐車場　４台"},
};

// Which branches a ward's search answers, in answer order.
struct TAnswered {
  int Ward;
  const char* BranchId;
};

const TAnswered kBranchAnswers[] = {
    {0, "9101"},
    {0, "9102"},
    // The search answers by distance, so it also names a branch of the
    // next ward, which the scraper leaves out by its address.
    {1, "9201"},
    {1, "9101"},
    {1, "9202"},
    {2, "9301"},
    {2, "9302"},
    {2, "9303"},
};

const TCenter& FindCenter(std::string_view id) {
  for (const TCenter& center : kCenters) {
    if (id == center.Id) return center;
  }
  throw std::logic_error("demo site: no center " + std::string(id));
}

const TBranch& FindBranch(std::string_view id) {
  for (const TBranch& branch : kBranches) {
    if (id == branch.Id) return branch;
  }
  throw std::logic_error("demo site: no branch " + std::string(id));
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Adds a table row: its heading line, the value lines, the closing lines.
void AddRow(std::vector<std::string>& lines, const std::string& label, const std::vector<std::string>& value) {
  lines.push_back("<tr>");
  lines.push_back("<th>" + label + "</th>");
  lines.push_back("<td>");
  lines.insert(lines.end(), value.begin(), value.end());
  lines.push_back("</td>");
  lines.push_back("</tr>");
}

// The same form encoding as the job's, repeated here because the test site
// links nothing of the product: A-Z a-z 0-9 and *@._-$!'() stay, a blank
// becomes "+", every other byte %XX.
std::string FormUrlEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (alnum || (b != 0 && std::strchr("*@._-$!'()", b) != nullptr)) {
      encoded += ch;
    } else if (b == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0x0F];
    }
  }
  return encoded;
}

std::string SjisFormEncoded(const std::string& utf8) { return FormUrlEncode(Utf8ToCharset(utf8, "CP932")); }

// Non-ASCII characters as "\uXXXX", the way the branch search writes its
// answer. The demo text holds only characters of the basic plane.
std::string UnicodeEscaped(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xF0 || i + length > utf8.size()) throw std::logic_error("demo site: cannot escape text");
    unsigned code = lead;
    if (length == 3) {
      code = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
    } else if (length == 2) {
      code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", code);
      out += buffer;
    }
    i += length;
  }
  return out;
}

// The map provider writes the wave dash of its hours as "?"; the scraper
// turns it back, so the demo pages do the same.
std::string MapHours(std::string text) {
  static const std::string kWaveDash = "～";
  for (std::size_t at = text.find(kWaveDash); at != std::string::npos; at = text.find(kWaveDash, at)) {
    text.replace(at, kWaveDash.size(), "?");
  }
  return text;
}

// ---- Yamato parcel centers (EUC-JP) ----

std::vector<std::string> CenterPageHead(const std::string& title) {
  return {"<!DOCTYPE html>",
          "<html>",
          "<head>",
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">",
          "<title>" + title + "</title>",
          "</head>",
          "<body>"};
}

std::string CenterSearchPage(const TWard& ward) {
  const std::string area = std::string(kPrefecture) + ward.Name;
  std::vector<std::string> lines = CenterPageHead("営業所・取扱店検索 " + area);
  lines.insert(lines.end(),
               {"<p>住所から探す：" + area + "</p>",
                "<a href=\"/p/yamato01/nmap.htm?" + std::string(ward.MapQuery) + "\" class=\"map\">地図で見る</a>",
                "</body>", "</html>"});
  return Join(lines);
}

std::string CenterListPage(int ward) {
  std::vector<const TListed*> entries;
  for (const TListed& listed : kCenterLists) {
    if (listed.Ward == ward) entries.push_back(&listed);
  }
  const std::string count = std::to_string(entries.size());
  std::vector<std::string> lines = CenterPageHead("営業所一覧");
  lines.insert(lines.end(), {"<table class=\"pager\">", "<tr>", "<td class=\"kyotenListPage\">",
                             "1～" + count + "/" + count + "件中", "</td>", "</tr>", "</table>"});
  for (const TListed* listed : entries) {
    const TCenter& center = FindCenter(listed->CenterId);
    lines.insert(lines.end(), {"<div class=\"kyotenList\">",
                               "<a href=\"/p/yamato01/dtl/" + std::string(center.Id) + "/\">" + center.Name + "</a>",
                               "<div class=\"kyotenListData\">",
                               listed->ShowsAddress ? std::string(center.Address) : std::string("<span></span>"),
                               "</div>", "</div>"});
  }
  lines.insert(lines.end(), {"</body>", "</html>"});
  return Join(lines);
}

std::string CenterDetailPage(const TCenter& center) {
  const std::string name = center.Name;
  std::vector<std::string> lines = CenterPageHead(name);
  lines.insert(lines.end(), {"<div id=\"map\"></div>",
                             "<script type=\"text/javascript\">ZdcEmapInit('" + std::string(center.Lat) + "','" +
                                 center.Lon + "');</script>",
                             "<img src=\"/p/yamato01/img/icon.gif?icon_id=YTC0001\" alt=\"\">",
                             "<h2>" + name + "　（宅急便センター）</h2>", "<table class=\"kyotenDetail\">"});
  AddRow(lines, "営業所名", {name});
  AddRow(lines, "営業所コード", {center.Code});
  AddRow(lines, "住所", {"〒" + std::string(center.PostalCode) + " " + center.Address});
  AddRow(lines, "営業時間",
         {"平日 " + MapHours(center.WeekdayHours) + "<br>", "土日祝 " + MapHours(center.WeekendHours)});
  AddRow(lines, "当日発送締切時間(営業所持込限定)",
         {"平日 " + std::string(center.WeekdayDeadline) + "<br>", "土日祝 " + std::string(center.WeekendDeadline)});
  AddRow(lines, "サービス", {"<ul><li>宅急便</li>", "<li>クール宅急便</li></ul>"});
  AddRow(lines, "連絡先名称", {"ヤマト運輸　" + name});
  AddRow(lines, "TEL", {center.Tel});
  AddRow(lines, "FAX", {center.Fax});
  AddRow(lines, "電話受付時間",
         {MapHours(center.WeekdayHours) + "<br>", "地域や時間帯によりつながりにくい場合があります"});
  lines.insert(lines.end(), {"</table>", "</body>", "</html>"});
  return Join(lines);
}

void AddCenterPages(TTestSite& site) {
  const auto serve = [&site](const std::string& target, const std::string& utf8) {
    // The Microsoft variant writes "～" and "－" the way the map provider does.
    site.SetPage(target, Utf8ToCharset(utf8, "EUC-JP-MS"), "text/html; charset=EUC-JP");
  };
  for (int ward = 0; ward < static_cast<int>(std::size(kWards)); ++ward) {
    const TWard& w = kWards[ward];
    serve(std::string("/p/yamato01/search.htm?&type=AddrL&adcd=") + w.Code, CenterSearchPage(w));
    serve(std::string("/p/yamato01/nlist.htm?radius=50000&") + w.MapQuery + "&jkn=COL_01%3A1", CenterListPage(ward));
  }
  for (const TCenter& center : kCenters) {
    serve(std::string("/p/yamato01/dtl/") + center.Id + "/", CenterDetailPage(center));
  }
}

// ---- Yamato area stores (Shift_JIS) ----

std::string LocalValue(const TLocality& locality) {
  if (locality.ThroughForm) {
    return std::string("ACTID=JSP_SNAL0030&KEN=") + std::to_string(kPrefectureAreaId) +
           "&SIK=" + kWards[locality.Ward].Code + "&MACHI=" + locality.Machi;
  }
  return "&SIK_KN=" + SjisFormEncoded(locality.Town) + "&MACHI=" + locality.Machi;
}

// The query of the locality's first page, as the job completes a short tail.
std::string FirstQuery(const TLocality& locality) {
  const std::string value = LocalValue(locality);
  if (locality.ThroughForm) return value;
  return "ACTID=JSP_SNAL0020&KEN=" + SjisFormEncoded(kPrefecture) +
         "&SIK_NM=" + SjisFormEncoded(kWards[locality.Ward].Name) + value;
}

std::string MachiAzaCode(const TLocality& locality) {
  return std::string(kWards[locality.Ward].Code) + locality.Machi + "001";
}

std::vector<std::string> AreaStorePageHead(const std::string& title) {
  return {"<html>",
          "<head>",
          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">",
          "<title>" + title + "</title>",
          "</head>",
          "<body>"};
}

std::string AreaStoreFormPage(const TLocality& locality) {
  std::vector<std::string> lines = AreaStorePageHead("住所一覧検索");
  lines.insert(lines.end(), {"<p>該当する住所が複数あります。選択してください。</p>",
                             "<form name=\"frm\" method=\"get\" action=\"/sneko2/AddressListSearch\">",
                             "<input type=\"hidden\" name=\"ACTID\" value=\"JSP_SNAL0050\">",
                             "<input type=\"hidden\" name=\"MACHIAZACD\" value=\"" + MachiAzaCode(locality) + "\">",
                             "<input type=\"hidden\" name=\"SHF\" value=\"2\">",
                             "<input type=\"submit\" value=\"次へ\">", "</form>", "</body>", "</html>"});
  return Join(lines);
}

std::string AreaStoreResultPage(const TLocality& locality) {
  const TCenter& center = FindCenter(locality.CenterId);
  const std::string none = "<td>&nbsp;</td>";
  std::vector<std::string> lines = AreaStorePageHead("住所一覧検索 検索結果");
  lines.insert(lines.end(),
               {"<div class=\"searchInfo\">",
                "<span class=\"label\">検索対象：</span><span>" + std::string(kPrefecture) +
                    kWards[locality.Ward].Name + locality.Name + "</span>",
                "</div>", "<table class=\"center\">", "<tr>", "<th>宅急便センター名</th>",
                "<td>" + std::string(center.Name) + "</td>", "</tr>", "<tr>", "<th>宅急便センターコード</th>",
                "<td>" + std::string(center.Code) + "</td>", "</tr>", "<tr>", "<th>住所</th>",
                "<td>〒" + std::string(center.PostalCode) + " " + center.Address + "</td>",
                center.Parking ? "<td><img src=\"/sneko2/images/icon_parking.gif\" alt=\"駐車場あり\"></td>" : none,
                "</tr>", "</table>", "<div class=\"driverTell01\">",
                *center.Mobile != '\0' ? "<p>直通携帯電話 " + std::string(center.Mobile) + "</p>"
                                       : std::string("<p>直通携帯電話の番号は検索できませんでした</p>"),
                "</div>", "<table class=\"hours\">", "<tr>", "<th>平日</th>",
                "<td>" + std::string(center.WeekdayHours) + "</td>", none,
                center.AllDay ? "<td><img src=\"/sneko2/images/icon_24h.gif\" alt=\"24時間\"></td>" : none,
                "<td>" + std::string(center.WeekdayDeadline) + "</td>", "</tr>", "<tr>", "<th>土曜</th>",
                "<td>" + std::string(center.WeekendHours) + "</td>", none,
                "<td>" + std::string(center.WeekendDeadline) + "</td>", "</tr>", "<tr>",
                // A half-width middle dot, as the carrier writes this heading.
                "<th>日･祝</th>", "<td>" + std::string(center.WeekendHours) + "</td>", none,
                "<td>" + std::string(center.WeekendDeadline) + "</td>", "</tr>", "</table>", "</body>", "</html>"});
  return Join(lines);
}

// ---- The address-list search's lists (Shift_JIS): prefecture, wards, towns ----

// The query of a ward's page (its CityValue) and of a town's page.
std::string WardQuery(const TWard& ward) {
  return std::string("ACTID=JSP_SNAL0010&KEN=") + std::to_string(kPrefectureAreaId) + "&SIK=" + ward.Code;
}

// A town of a ward's page: the localities of kLocalities named after it. A
// town whose one locality carries its bare name has no page of links, and
// its query ends in the locality's LocalValue, which the rebuild keeps.
struct TDemoTown {
  int Ward;
  std::string Name;
  std::vector<const TLocality*> Localities;
  bool Linked() const { return Localities.size() > 1 || Name != Localities.front()->Name; }
  std::string Query() const {
    const std::string head = WardQuery(kWards[Ward]);
    if (!Linked()) return "ACTID=JSP_SNAL0011" + head.substr(head.find('&')) + LocalValue(*Localities.front());
    return "ACTID=JSP_SNAL0011" + head.substr(head.find('&')) + "&SIK_KN=" + SjisFormEncoded(Name);
  }
};

// The towns in the order of kLocalities.
std::vector<TDemoTown> DemoTowns() {
  std::vector<TDemoTown> towns;
  for (const TLocality& locality : kLocalities) {
    auto town = std::find_if(towns.begin(), towns.end(),
                             [&](const TDemoTown& t) { return t.Ward == locality.Ward && t.Name == locality.Town; });
    if (town == towns.end()) town = towns.insert(towns.end(), TDemoTown{locality.Ward, locality.Town, {}});
    town->Localities.push_back(&locality);
  }
  return towns;
}

std::string AddressListLink(const std::string& query, const std::string& name) {
  return "<a href=\"/sneko2/AddressListSearch?" + query + "\">" + name + "</a>";
}

void AddAddressListPages(TTestSite& site) {
  const auto serve = [&site](const std::string& query, const std::string& utf8) {
    site.SetPage("/sneko2/AddressListSearch?" + query, Utf8ToCharset(utf8, "CP932"), "text/html; charset=Shift_JIS");
  };
  // The prefecture: a city link per cell.
  std::vector<std::string> lines = AreaStorePageHead("住所一覧検索 " + std::string(kPrefecture));
  lines.insert(lines.end(), {"<table class=\"cityList\">", "<tr>"});
  for (const TWard& ward : kWards) lines.push_back("<td>" + AddressListLink(WardQuery(ward), ward.Name) + "</td>");
  lines.insert(lines.end(), {"</tr>", "</table>", "</body>", "</html>"});
  serve("ACTID=JSP_SNAL0000&KEN=" + std::to_string(kPrefectureAreaId) + "&SHF=1", Join(lines));

  // Each ward: a town link per paragraph; each linked town: its localities.
  const std::vector<TDemoTown> towns = DemoTowns();
  for (int ward = 0; ward < static_cast<int>(std::size(kWards)); ++ward) {
    lines = AreaStorePageHead("住所一覧検索 " + std::string(kPrefecture) + kWards[ward].Name);
    for (const TDemoTown& town : towns) {
      if (town.Ward == ward) lines.push_back("<p>" + AddressListLink(town.Query(), town.Name) + "</p>");
    }
    lines.insert(lines.end(), {"</body>", "</html>"});
    serve(WardQuery(kWards[ward]), Join(lines));
  }
  for (const TDemoTown& town : towns) {
    lines = AreaStorePageHead("住所一覧検索 " + std::string(kPrefecture) + kWards[town.Ward].Name + town.Name);
    if (town.Linked()) {
      lines.push_back("<ul>");
      for (const TLocality* locality : town.Localities) {
        const std::string rest = std::string(locality->Name).substr(town.Name.size());
        lines.push_back(AddressListLink(LocalValue(*locality), rest));
      }
      lines.push_back("</ul>");
    } else {
      lines.push_back("<div>" + town.Name + "には丁目がありません。</div>");
    }
    lines.insert(lines.end(), {"</body>", "</html>"});
    serve(town.Query(), Join(lines));
  }
}

void AddAreaStorePages(TTestSite& site) {
  AddAddressListPages(site);
  const auto serve = [&site](const std::string& query, const std::string& utf8) {
    site.SetPage("/sneko2/AddressListSearch?" + query, Utf8ToCharset(utf8, "CP932"), "text/html; charset=Shift_JIS");
  };
  for (const TLocality& locality : kLocalities) {
    if (locality.ThroughForm) {
      serve(FirstQuery(locality), AreaStoreFormPage(locality));
      serve("&ACTID=JSP_SNAL0050&MACHIAZACD=" + MachiAzaCode(locality) + "&SHF=2&BANCHI=&GOU=",
            AreaStoreResultPage(locality));
    } else {
      serve(FirstQuery(locality), AreaStoreResultPage(locality));
    }
  }
}

// ---- Sagawa branches (UTF-8, HTTPS) ----

std::string BranchAnswer(int ward) {
  std::string json = "[";
  for (const TAnswered& answered : kBranchAnswers) {
    if (answered.Ward != ward) continue;
    const TBranch& branch = FindBranch(answered.BranchId);
    if (json.size() > 1) json += ",";
    // The id must not be the record's first member: the scraper takes it
    // from the piece just before "name", from the third piece on.
    json += std::string("{\"type\":\"") + branch.Type + "\",\"kyoten_id\":\"" + branch.Id + "\",\"name\":\"" +
            UnicodeEscaped(branch.Name) + "\",\"addr\":\"" + UnicodeEscaped(branch.Address) + "\",\"tel\":\"" +
            branch.Tel + "\"}";
  }
  return json + "]\n";
}

// A table of day lines, as the three hours rows hold.
std::vector<std::string> HoursTable(const std::vector<std::pair<std::string, std::string>>& days) {
  std::vector<std::string> lines = {"<table class=\"time\">"};
  for (const auto& [day, hours] : days) {
    lines.insert(lines.end(), {"<tr>", "<th>" + day + "</th>", "<td>" + hours + "</td>", "</tr>"});
  }
  lines.push_back("</table>");
  return lines;
}

std::string BranchDetailPage(const TBranch& branch) {
  const bool serviceCenter = std::string_view(branch.Type) == "3";
  std::vector<std::string> lines = {
      "<!DOCTYPE html>",
      "<html lang=\"ja\">",
      "<head>",
      "<meta charset=\"UTF-8\">",
      std::string("<title>") + branch.Name + " | 営業所検索</title>",
      "</head>",
      "<body>",
      "<form id=\"branch\">",
      std::string("<input type=\"hidden\" name=\"name\" value=\"") + branch.Name + "\">",
      "<input type=\"hidden\" name=\"lat\" value=\"" + std::to_string(branch.LatMs) + "\">",
      "<input type=\"hidden\" name=\"lon\" value=\"" + std::to_string(branch.LonMs) + "\">",
      "</form>",
      "<div class=\"detail\">",
      "<table class=\"branchInfo\">"};
  AddRow(lines, "営業所種類", {serviceCenter ? "サービスセンター" : "営業所"});
  AddRow(lines, "営業所番号", {branch.Id});
  AddRow(lines, "ご利用可能サービス",
         {serviceCenter ? "<ul><li>飛脚宅配便</li></ul>" : "<ul><li>飛脚宅配便</li><li>飛脚クール便</li></ul>"});
  AddRow(lines, "住所", {"〒" + std::string(branch.PostalCode) + "<br>" + branch.Address});
  AddRow(lines, "お荷物お持ち込み受付時間（当日配送分）",
         HoursTable({{"平日", branch.WeekdayHours}, {"土曜", branch.SaturdayHours}}));
  AddRow(lines, "飛脚クール便お持ち込み受付時間（当日発送分）", HoursTable({{"平日", branch.WeekdayHours}}));
  AddRow(lines, "営業所受取サービス受付時間",
         HoursTable({{"平日・土曜", branch.WeekdayHours}, {"日曜・祝日", branch.SaturdayHours}}));
  AddRow(lines, "お問い合わせ電話番号", {branch.Tel});
  AddRow(lines, "FAX番号", {branch.Fax});
  AddRow(lines, "集荷専用電話番号", {branch.PickupTel});
  AddRow(lines, "担当集配地域", {branch.Area});
  AddRow(lines, "備考", {branch.Note});
  lines.insert(lines.end(), {"</table>", "</div>", "</body>", "</html>"});
  return Join(lines);
}

void AddBranchPages(TTestSite& site) {
  for (int ward = 0; ward < static_cast<int>(std::size(kWards)); ++ward) {
    site.SetFormAnswer("/branch_search/", {{"tod", kPrefecture}, {"shk", kWards[ward].Name}}, BranchAnswer(ward));
  }
  for (const TBranch& branch : kBranches) {
    site.SetPage(std::string("/branch_search/locate/?kyoten_id=") + branch.Id, BranchDetailPage(branch),
                 "text/html; charset=UTF-8");
  }
}

}  // namespace

void AddDemoSite(TTestSite& http, TTestSite& https) {
  AddCenterPages(http);
  AddAreaStorePages(http);
  AddBranchPages(https);
}

const std::vector<TDemoLocality>& DemoLocalities() {
  static const std::vector<TDemoLocality> localities = [] {
    std::vector<TDemoLocality> result;
    for (const TLocality& locality : kLocalities) {
      result.push_back({kPrefectureAreaId, kWards[locality.Ward].CityId, locality.Name, LocalValue(locality)});
    }
    return result;
  }();
  return localities;
}
