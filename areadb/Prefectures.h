#pragma once

// The 47 prefectures in the order of their JIS X 0401 codes: the position
// of a name (1-based) is its code and its AreaID.

#include <string>
#include <vector>

// The names in UTF-8, 北海道 (1) to 沖縄県 (47).
const std::vector<std::string>& PrefectureNamesUtf8();
