// The settings file msr.ini (in db/, or the user's settings folder), section Config:
//   SelOption  0 parcel centers, 1 area stores, 2 branches
//   Area       selected index of the prefecture list (0 all prefectures)
//   SelArea    one "1" (checked) or "0" per item of the area list
//   FileType   the save dialog's file type chosen last: csv, csv-utf8, geojson
//   Left, Top  the window's place on the desktop
// The file is read and updated in place as the Windows profile functions do:
// of two equal keys the first counts, a value in matching quotes ("0101" or
// '0101') loses them, and other sections, keys and comments stay as they
// are, bytes untouched.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/FrmMain.h"
#include "common/DataFolders.h"
#include "common/IniFile.h"
#include "common/NumberText.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/OutputFormat.h"

namespace {

constexpr const char* kSection = "Config";
// A Left or Top that is missing or no number.
constexpr int kNoPlace = -1000000;

std::filesystem::path SettingsFilePath() { return DataFolders().Settings / "msr.ini"; }

}  // namespace

void TFrmMain::LoadSettings() {
  std::error_code ec;
  if (!std::filesystem::exists(SettingsFilePath(), ec)) {
    SelectRow(0);
    return;
  }
  const TIniFile ini(SettingsFilePath());
  if (const TOutputFormatInfo* type = OutputFormatByCliName(ini.Read(kSection, "FileType", ""))) {
    FileType = type->Format;
  }
  // The window goes back where it was, unless that is off every screen now.
  const int left = StrToIntDef(ini.Read(kSection, "Left", ""), kNoPlace);
  const int top = StrToIntDef(ini.Read(kSection, "Top", ""), kNoPlace);
  if (left != kNoPlace && top != kNoPlace) view_.MoveWindowTo({left, top});
  // 0 leaves rdSel1 checked, as does a number that is no kind.
  const int option = StrToIntDef(ini.Read(kSection, "SelOption", "0"), 0);
  if (option > 0 && static_cast<std::size_t>(option) < ListingKinds().size()) {
    view_.SetChecked(RadioButtonOf(option), true);
  }

  const int area = StrToIntDef(ini.Read(kSection, "Area", "0"), 0);
  const bool isItem = area >= 0 && static_cast<std::size_t>(area) < PrefectureItems().size();
  view_.SetPrefectureIndex(isItem ? area : -1);
  RefillAreaList();

  const std::string selArea = ini.Read(kSection, "SelArea", "");
  const int rows = view_.AreaItemCount();
  bool someUnchecked = false;
  if (!selArea.empty()) {
    for (int row = 0; row < rows; ++row) {
      const bool checked = static_cast<std::size_t>(row) < selArea.size() && selArea[row] == '1';
      view_.SetAreaItemChecked(row, checked);
      someUnchecked = someUnchecked || !checked;
    }
  }
  if (someUnchecked) {
    int firstChecked = 0;
    while (firstChecked < rows && !view_.AreaItemChecked(firstChecked)) ++firstChecked;
    SelectRow(firstChecked < rows ? firstChecked : 0);
  } else {
    SetChkArea(true);
    SelectRow(0);
  }
}

void TFrmMain::SaveSettings() {
  // The user's settings folder is made on the first save; db/ of an
  // installation folder never is.
  if (DataFolders().PerUser) {
    try {
      EnsureFolder(SettingsFilePath().parent_path());
    } catch (const std::runtime_error&) {
      return;
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(SettingsFilePath().parent_path(), ec)) return;
  TIniFile ini(SettingsFilePath());
  // The first checked radio button after rdSel1, else 0.
  long option = 0;
  for (int kind = 1; kind < static_cast<int>(ListingKinds().size()) && option == 0; ++kind) {
    if (view_.Checked(RadioButtonOf(kind))) option = kind;
  }
  ini.Write(kSection, "SelOption", std::to_string(option));
  ini.Write(kSection, "Area", std::to_string(view_.PrefectureIndex()));
  std::string selArea;
  for (int row = 0; row < view_.AreaItemCount(); ++row) selArea += view_.AreaItemChecked(row) ? '1' : '0';
  ini.Write(kSection, "SelArea", selArea);
  ini.Write(kSection, "FileType", FormatInfo(FileType).CliName);
  const TWindowPlace place = view_.WindowPlace();
  ini.Write(kSection, "Left", std::to_string(place.Left));
  ini.Write(kSection, "Top", std::to_string(place.Top));
}
