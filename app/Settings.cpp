// The settings file db/msr.ini, section Config:
//   SelOption  0 parcel centers, 1 area stores, 2 branches
//   Area       selected index of the prefecture list (0 all prefectures)
//   SelArea    one "1" (checked) or "0" per item of the area list
// The file is read and updated in place as the Windows profile functions do:
// of two equal keys the first counts, a value in matching quotes ("0101" or
// '0101') loses them, and other sections, keys and comments stay as they
// are, bytes untouched.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// Built with SI_NO_CONVERSION: keys and values are bytes as they stand in
// the file (CP932 or ASCII).
#include <SimpleIni.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "common/NumberText.h"

namespace {

constexpr const char* kSection = "Config";

std::filesystem::path SettingsFilePath() { return AppDir() / "db" / "msr.ini"; }

// The settings file as read, or empty when it cannot be read. Every key is
// kept, repeated ones too, so that the first one can count.
void LoadIni(CSimpleIniA& ini) {
  ini.SetSpaces(false);
  ini.SetMultiKey(true);
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ini.LoadData(text);
}

// The value of key in Config as the profile functions read it: the first
// of equal keys, without the quotes around it.
std::string ReadValue(const CSimpleIniA& ini, const char* key, const char* fallback) {
  std::string value = ini.GetValue(kSection, key, fallback);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

void TFrmMain::LoadSettings() {
  std::error_code ec;
  if (!std::filesystem::exists(SettingsFilePath(), ec)) {
    SelectRow(0);
    return;
  }
  CSimpleIniA ini;
  LoadIni(ini);
  const int option = StrToIntDef(ReadValue(ini, "SelOption", "0"), 0);
  if (option == 1) rdSel2->setChecked(true);
  if (option == 2) rdSel3->setChecked(true);

  const int area = StrToIntDef(ReadValue(ini, "Area", "0"), 0);
  cmbArea->setCurrentIndex(area >= 0 && area < cmbArea->count() ? area : -1);
  RefillAreaList();

  const std::string selArea = ReadValue(ini, "SelArea", "");
  bool someUnchecked = false;
  if (!selArea.empty()) {
    for (int row = 0; row < lstArea->count(); ++row) {
      const bool checked = static_cast<std::size_t>(row) < selArea.size() && selArea[row] == '1';
      SetItemChecked(row, checked);
      someUnchecked = someUnchecked || !checked;
    }
  }
  if (someUnchecked) {
    int firstChecked = 0;
    while (firstChecked < lstArea->count() && !IsChecked(firstChecked)) ++firstChecked;
    SelectRow(firstChecked < lstArea->count() ? firstChecked : 0);
  } else {
    chkArea->setChecked(true);
    SelectRow(0);
  }
}

void TFrmMain::SaveSettings() {
  std::error_code ec;
  if (!std::filesystem::is_directory(SettingsFilePath().parent_path(), ec)) return;
  CSimpleIniA ini;
  LoadIni(ini);
  // Each key is written once, in the place of its first occurrence.
  constexpr bool kReplace = true;
  const long option = rdSel2->isChecked() ? 1 : rdSel3->isChecked() ? 2 : 0;
  ini.SetLongValue(kSection, "SelOption", option, nullptr, false, kReplace);
  ini.SetLongValue(kSection, "Area", cmbArea->currentIndex(), nullptr, false, kReplace);
  std::string selArea;
  for (int row = 0; row < lstArea->count(); ++row) selArea += IsChecked(row) ? '1' : '0';
  ini.SetValue(kSection, "SelArea", selArea.c_str(), nullptr, kReplace);
  std::string text;
  ini.Save(text);
  std::ofstream(SettingsFilePath(), std::ios::binary | std::ios::trunc) << text;
}
