#pragma once

// The carrier's address-list search (YamatoAddressHost), page by page. Its
// pages are Shift_JIS and are read as lines without conversion:
//   prefecture page  ?ACTID=JSP_SNAL0000&KEN=<1-47>&SHF=1
//       a line opening "<td" that contains "AddressListSearch" links a city
//   city page        ?<CityValue>
//       a line opening "<p>" that contains "AddressListSearch" links a town
//   town page        ?<the town link's query>
//       a line opening "<a " that contains "AddressListSearch" links a
//       locality of the town; without one the town is a locality itself
// A link's query is the text after the first "?" of the trimmed line up to
// the next '"'; its name is the line without tags. Text is CP932.
// A page that arrives with an HTTP error status (400 and above: a rate
// limit's 503, a 404) or with no text at all is never read: read as a town
// page, it would make the town a locality of its own.

#include <string>
#include <vector>

#include "pages/PageSource.h"

// A link of an address-list page: a city or a town.
struct TAddressLink {
  std::string Name;
  std::string Query;
};

// A locality as T03_LOCAL stores it.
struct TLocalityRow {
  std::string LocalName;
  std::string LocalValue;
};

// The path every address-list page is asked for by.
inline constexpr char kAddressListPath[] = "/sneko2/AddressListSearch?";

// The query of prefecture's page (1 to 47).
std::string PrefecturePageQuery(int prefecture);

class TAddressListSearch {
 public:
  // Reads pages from pages at host (YamatoAddressHost).
  TAddressListSearch(TPageSource& pages, std::string host);

  // Each of these is false when its page did not arrive or was refused
  // (LastFailure and LastRefusal say which).

  // The city links of a prefecture's page.
  bool PrefectureCities(int prefecture, std::vector<TAddressLink>& cities);
  // The town links of a city's page (cityQuery: its CityValue).
  bool CityTowns(const std::string& cityQuery, std::vector<TAddressLink>& towns);
  // The localities of town: the town's name followed by each link name of
  // its page, with the link's query; or, when its page links nothing, the
  // town itself with the part of its query from "&SIK_KN=" on (the whole
  // query when it has none).
  bool TownLocalities(const TAddressLink& town, std::vector<TLocalityRow>& localities);

  // How the last page that could not be read ended: how its download ended,
  // or Loaded when it arrived and was refused (Loaded while all were read).
  TPageLoad LastFailure() const { return lastFailure_; }
  // Why the last page that could not be read was refused, with the page
  // (UTF-8): "HTTP 503 のページ: /sneko2/AddressListSearch?…" or
  // "空のページ: /sneko2/AddressListSearch?…"; empty when it did not arrive.
  const std::string& LastRefusal() const { return lastRefusal_; }

 private:
  bool Links(const std::string& query, const char* opening, std::vector<TAddressLink>& links);

  TPageSource& pages_;
  std::string host_;
  TPageLoad lastFailure_ = TPageLoad::Loaded;
  std::string lastRefusal_;
};

// The first locality of the city named cityName (CP932) in prefecture, as
// the rebuilds would store it, from three pages: the prefecture's, the
// city's and its first town's; the database is not touched. False when a
// page did not arrive (search.LastFailure() says how) or, with why (UTF-8),
// when the pages do not lead to a locality or one was refused.
bool FirstLocality(TAddressListSearch& search, int prefecture, const std::string& cityName, TLocalityRow& locality,
                   std::string& why);

// Why a rebuild stops at a page without the links that every page of its
// kind has: the site answered with something else (its maintenance page, an
// error page, a changed layout), and writing from it would empty tables.
// page and links name them ("市区町村のページ", "町域"); kept says what was
// left as it was (UTF-8).
std::string NoLinksError(const char* page, const char* links, const std::string& querySjis,
                         const char* kept = "エリアデータベースは変更していません。");

// Why a rebuild stops at a page it refused (search.LastRefusal()): a site
// that answers one page with an error (a rate limit's 503) answers the next
// ones so too for a while. what names what was being read ("千代田区",
// "東京都"); kept says what was left as it was (UTF-8).
std::string RefusedPageError(const std::string& whatUtf8, const std::string& refusal,
                             const std::string& kept = "エリアデータベースは変更していません。");
