// The settings file db/msr.ini, section Config:
//   SelOption  0 parcel centers, 1 area stores, 2 branches
//   Area       selected index of the prefecture list (0 all prefectures)
//   SelArea    one "1" (checked) or "0" per item of the area list
// Other sections and keys of the file are kept when it is written.

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSettings>

#include "app/FrmMain.h"
#include "common/AppDir.h"

namespace {

std::filesystem::path SettingsFilePath() { return AppDir() / "db" / "msr.ini"; }

QString QPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The key as an integer; defaultValue when missing or not a number.
int ReadInteger(const QSettings& ini, const char* key, int defaultValue) {
  bool ok = false;
  const int value = ini.value(key).toString().trimmed().toInt(&ok);
  return ok ? value : defaultValue;
}

}  // namespace

void TFrmMain::LoadSettings() {
  if (!std::filesystem::exists(SettingsFilePath())) {
    SelectRow(0);
    return;
  }
  const QSettings ini(QPath(SettingsFilePath()), QSettings::IniFormat);
  const int option = ReadInteger(ini, "Config/SelOption", 0);
  if (option == 1) rdSel2->setChecked(true);
  if (option == 2) rdSel3->setChecked(true);

  const int area = ReadInteger(ini, "Config/Area", 0);
  cmbArea->setCurrentIndex(area >= 0 && area < cmbArea->count() ? area : -1);
  RefillAreaList();

  const QString selArea = ini.value("Config/SelArea").toString();
  bool someUnchecked = false;
  if (!selArea.isEmpty()) {
    for (int row = 0; row < lstArea->count(); ++row) {
      const bool checked = row < selArea.size() && selArea[row] == '1';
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
  if (!std::filesystem::is_directory(SettingsFilePath().parent_path())) return;
  QSettings ini(QPath(SettingsFilePath()), QSettings::IniFormat);
  ini.setValue("Config/SelOption", rdSel2->isChecked() ? 1 : rdSel3->isChecked() ? 2 : 0);
  ini.setValue("Config/Area", cmbArea->currentIndex());
  QString selArea;
  for (int row = 0; row < lstArea->count(); ++row) selArea += IsChecked(row) ? '1' : '0';
  ini.setValue("Config/SelArea", selArea);
  ini.sync();
}
