// minaseru-makedb CSV OUTDIR
// Builds the delivered area database OUTDIR/msr_data.db and the city-code
// file OUTDIR/siku.txt from the local-government list (localgovjp, UTF-8):
//   T01_AREA  the 47 prefectures in JIS X 0401 order
//   T02_CITY  one row per municipality; the wards of a designated city are
//             cities of their own ("札幌市中央区") and the city itself is
//             left out; CityID 1..N per prefecture in local-government-code
//             order; CityCode the first five digits of that code; CityLat
//             and CityLon as given; CityValue empty
//   T03_LOCAL empty
// siku.txt holds "prefecture number,city name,code" per city, CP932, CR LF.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "areadb/AreaDb.h"
#include "areadb/Prefectures.h"
#include "common/CodePage.h"
#include "common/TextLines.h"

namespace {

// The fields of one CSV line (RFC 4180 quoting, no line breaks inside).
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

struct TCity {
  int AreaId = 0;
  std::string Name;  // UTF-8
  std::string LgCode;
  std::string Lat;
  std::string Lon;
};

std::vector<TCity> ReadCities(const std::filesystem::path& csv) {
  std::ifstream in(csv, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + csv.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const TStringList lines = SplitLines(text);
  if (lines.empty()) throw std::runtime_error("empty " + csv.string());

  const std::vector<std::string> header = CsvFields(lines[0]);
  const auto column = [&](const char* name) {
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) throw std::runtime_error(std::string("no column ") + name);
    return static_cast<std::size_t>(it - header.begin());
  };
  const std::size_t pid = column("pid"), city = column("city"), lat = column("lat"), lng = column("lng"),
                    lgcode = column("lgcode");

  std::vector<TCity> cities;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::vector<std::string> f = CsvFields(lines[i]);
    if (f.size() != header.size()) throw std::runtime_error("line " + std::to_string(i + 1) + ": field count");
    cities.push_back({std::stoi(f[pid]), f[city], f[lgcode], f[lat], f[lng]});
  }

  // A designated city appears once on its own and once per ward as
  // "city ward": the wards stay, named without the blank; the city goes.
  std::set<std::pair<int, std::string>> designated;
  for (const TCity& c : cities) {
    const std::size_t blank = c.Name.find(' ');
    if (blank != std::string::npos) designated.insert({c.AreaId, c.Name.substr(0, blank)});
  }
  std::vector<TCity> kept;
  for (TCity& c : cities) {
    if (designated.count({c.AreaId, c.Name}) != 0) continue;
    c.Name.erase(std::remove(c.Name.begin(), c.Name.end(), ' '), c.Name.end());
    kept.push_back(std::move(c));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const TCity& a, const TCity& b) {
    return a.AreaId != b.AreaId ? a.AreaId < b.AreaId : a.LgCode < b.LgCode;
  });
  return kept;
}

void WriteDatabase(const std::filesystem::path& file, const std::vector<TCity>& cities) {
  std::filesystem::remove(file);
  TAreaDb db(file, TAreaDb::TOpen::Create);
  CreateAreaSchema(db);
  db.Execute("BEGIN");
  {
    TSqlStatement area(db, "INSERT INTO T01_AREA (AreaID, AreaName) VALUES (?, ?)");
    const auto& names = PrefectureNamesUtf8();
    for (std::size_t i = 0; i < names.size(); ++i) {
      area.BindInt(1, static_cast<long long>(i + 1));
      area.BindTextUtf8(2, names[i]);
      area.Step();
      area.Reset();
    }
    TSqlStatement city(db,
                       "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue, CityCode, CityLat, CityLon) "
                       "VALUES (?, ?, ?, '', ?, ?, ?)");
    std::map<int, int> nextId;
    for (const TCity& c : cities) {
      city.BindInt(1, c.AreaId);
      city.BindInt(2, ++nextId[c.AreaId]);
      city.BindTextUtf8(3, c.Name);
      city.BindTextUtf8(4, c.LgCode.substr(0, 5));
      city.BindTextUtf8(5, c.Lat);
      city.BindTextUtf8(6, c.Lon);
      city.Step();
      city.Reset();
    }
  }
  db.Execute("COMMIT");
}

void WriteCityCodes(const std::filesystem::path& file, const std::vector<TCity>& cities) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const TCity& c : cities) {
    out << std::to_string(c.AreaId) << ',' << Utf8ToCp932(c.Name) << ',' << c.LgCode.substr(0, 5) << "\r\n";
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: minaseru-makedb LOCALGOV.csv OUTDIR\n";
    return 2;
  }
  try {
    const std::vector<TCity> cities = ReadCities(argv[1]);
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    WriteDatabase(out / "msr_data.db", cities);
    WriteCityCodes(out / "siku.txt", cities);
    std::cout << "minaseru-makedb: " << cities.size() << " cities\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "minaseru-makedb: " << e.what() << "\n";
    return 1;
  }
}
