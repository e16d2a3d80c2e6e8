#include "areadb/AddressList.h"

#include <algorithm>

#include "common/CodePage.h"
#include "common/PageText.h"
#include "common/SjisText.h"
#include "common/TextLines.h"

namespace {

bool OpensWith(std::string_view line, const char* mark) { return Trim(line).compare(0, 3, mark) == 0; }

bool IsLinkLine(std::string_view line, const char* mark) {
  return OpensWith(line, mark) && SjisContains(line, "AddressListSearch");
}

// The text after the first "?" of the trimmed line up to the next '"'.
std::string LinkQuery(std::string_view line) {
  const std::string trimmed = Trim(line);
  const std::size_t question = SjisFind(trimmed, "?");
  if (question == std::string::npos) return {};
  const std::size_t quote = SjisFind(trimmed, "\"", question + 1);
  if (quote == std::string::npos) return {};
  return trimmed.substr(question + 1, quote - question - 1);
}

std::string LinkName(std::string_view line) { return Trim(StripTags(Trim(line))); }

}  // namespace

std::string PrefecturePageQuery(int prefecture) {
  return "ACTID=JSP_SNAL0000&KEN=" + std::to_string(prefecture) + "&SHF=1";
}

TAddressListSearch::TAddressListSearch(TPageSource& pages, std::string host) : pages_(pages), host_(std::move(host)) {}

bool TAddressListSearch::Links(const std::string& query, const char* opening, std::vector<TAddressLink>& links) {
  links.clear();
  TTextLines lines;
  const TPageLoad load = pages_.GetPage("http://" + host_ + kAddressListPath + query, lines);
  if (load != TPageLoad::Loaded) {
    lastFailure_ = load;
    lastRefusal_.clear();
    return false;
  }
  const int status = pages_.LastHttpStatus();
  const bool blank = std::all_of(lines.begin(), lines.end(), [](std::string_view line) { return Trim(line).empty(); });
  if (status >= 400 || blank) {
    lastFailure_ = TPageLoad::Loaded;
    lastRefusal_ = (status >= 400 ? "HTTP " + std::to_string(status) + " のページ: " : std::string("空のページ: ")) +
                   kAddressListPath + Cp932ToUtf8(query);
    return false;
  }
  for (const std::string_view line : lines) {
    if (IsLinkLine(line, opening)) links.push_back({LinkName(line), LinkQuery(line)});
  }
  return true;
}

bool TAddressListSearch::PrefectureCities(int prefecture, std::vector<TAddressLink>& cities) {
  return Links(PrefecturePageQuery(prefecture), "<td", cities);
}

bool TAddressListSearch::CityTowns(const std::string& cityQuery, std::vector<TAddressLink>& towns) {
  return Links(cityQuery, "<p>", towns);
}

bool TAddressListSearch::TownLocalities(const TAddressLink& town, std::vector<TLocalityRow>& localities) {
  localities.clear();
  std::vector<TAddressLink> links;
  if (!Links(town.Query, "<a ", links)) return false;
  for (const TAddressLink& link : links) localities.push_back({town.Name + link.Name, link.Query});
  if (localities.empty()) {
    const std::size_t tail = SjisFind(town.Query, "&SIK_KN=");
    localities.push_back({town.Name, tail == std::string::npos ? town.Query : town.Query.substr(tail)});
  }
  return true;
}

bool FirstLocality(TAddressListSearch& search, int prefecture, const std::string& cityName, TLocalityRow& locality,
                   std::string& why) {
  why.clear();
  std::vector<TAddressLink> cities;
  if (!search.PrefectureCities(prefecture, cities)) {
    why = search.LastRefusal();
    return false;
  }
  const auto city =
      std::find_if(cities.begin(), cities.end(), [&](const TAddressLink& link) { return link.Name == cityName; });
  if (city == cities.end()) {
    why = "都道府県のページに " + Cp932ToUtf8(cityName) + " へのリンクがありません: " + kAddressListPath +
          Cp932ToUtf8(PrefecturePageQuery(prefecture));
    return false;
  }
  std::vector<TAddressLink> towns;
  if (!search.CityTowns(city->Query, towns)) {
    why = search.LastRefusal();
    return false;
  }
  if (towns.empty()) {
    why = "市区町村のページに町域へのリンクがありません: " + std::string(kAddressListPath) + Cp932ToUtf8(city->Query);
    return false;
  }
  std::vector<TLocalityRow> localities;
  if (!search.TownLocalities(towns.front(), localities)) {
    why = search.LastRefusal();
    return false;
  }
  locality = localities.front();
  return true;
}

std::string NoLinksError(const char* page, const char* links, const std::string& querySjis, const char* kept) {
  return std::string(page) + "に" + links + "へのリンクがありません: " + kAddressListPath + Cp932ToUtf8(querySjis) +
         "\n相手先サイトのメンテナンス中か、ページの形式が変わった可能性があります。\n" + kept;
}

std::string RefusedPageError(const std::string& whatUtf8, const std::string& refusal, const std::string& kept) {
  return whatUtf8 + " のページを読めませんでした（" + refusal + "）。\n時間をおいてやり直してください。\n" + kept;
}
