#pragma once

// An area database with the 47 prefectures, one of them (東京都) of 200 cities holding 1,000
// localities each: the size of the largest area-store jobs.

#include <filesystem>
#include <string>

#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Prefectures.h"
#include "common/CodePage.h"

inline void MakeLargeAreaDb(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  TAreaDb db(file, TAreaDb::TOpen::Create);
  CreateAreaSchema(db);
  db.Execute("BEGIN");
  TSqlStatement area(db, "INSERT INTO T01_AREA (AreaID, AreaName) VALUES (?, ?)");
  int areaId = 0;
  for (const std::string& name : PrefectureNamesUtf8()) {
    area.BindInt(1, ++areaId);
    area.BindTextUtf8(2, name);
    area.Step();
    area.Reset();
  }
  TSqlStatement city(db, "INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (13, ?, ?)");
  for (int c = 1; c <= 200; ++c) {
    city.BindInt(1, c);
    city.BindTextUtf8(2, "市区" + std::to_string(c));
    city.Step();
    city.Reset();
  }
  TSqlStatement local(db, "INSERT INTO T03_LOCAL (AreaID, CityID, LocalName, LocalValue) VALUES (13, ?, ?, ?)");
  for (int i = 0; i < 200000; ++i) {
    local.BindInt(1, i % 200 + 1);
    local.BindTextUtf8(2, "青葉町" + std::to_string(i % 50) + "丁目");
    local.BindTextUtf8(3, "&SIK_KN=%90%C2%97t&MACHI=" + std::to_string(i));
    local.Step();
    local.Reset();
  }
  db.Execute("COMMIT");
}

// Every locality of the large database's prefecture.
inline TAreaChoice LargeAreaDbChoice() {
  TAreaChoice choice;
  choice.Shape = TWorkItemShape::Localities;
  choice.SelectedIndex = 13;
  choice.SelectedText = Utf8ToCp932("東京都");
  choice.Checked.assign(200, true);
  return choice;
}
