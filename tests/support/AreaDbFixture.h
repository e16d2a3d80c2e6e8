#pragma once

// Fills a fresh area database's prefecture table, as the delivered one has it.

#include "areadb/AreaDb.h"
#include "areadb/Prefectures.h"

inline void InsertPrefectures(TAreaDb& db) {
  TSqlStatement area(db, "INSERT INTO T01_AREA (AreaID, AreaName) VALUES (?, ?)");
  for (std::size_t i = 0; i < PrefectureNamesUtf8().size(); ++i) {
    area.BindInt(1, static_cast<long long>(i + 1));
    area.BindTextUtf8(2, PrefectureNamesUtf8()[i]);
    area.Step();
    area.Reset();
  }
}
