#pragma once

// The main window drawn with Qt Widgets: the controls at their designed
// places and sizes, the dialogs, the busy cursor, the taskbar progress. It
// hands every click and toggle to TFrmMain, which decides everything else.
// The controls carry their design names as object names.

#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <QWidget>

#include "app/DesignedLayout.h"
#include "app/FrmMain.h"
#include "app/MainView.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QListWidget;
class QProgressBar;

class TQtMainWindow : public QWidget, public TMainView {
  Q_OBJECT

 public:
  // Builds the controls, then the window's logic (FormCreate).
  explicit TQtMainWindow(QWidget* parent = nullptr);
  ~TQtMainWindow() override;

  // The window's logic.
  TFrmMain& Form() { return *form_; }

  // The view the logic drives (TMainView), drawn with Qt.
  bool Checked(TControl control) const override;
  void SetChecked(TControl control, bool checked) override;
  bool Enabled(TControl control) const override;
  void SetEnabled(TControl control, bool enabled) override;
  int PrefectureIndex() const override;
  void SetPrefectureIndex(int index) override;
  void SetAreaItems(const std::vector<std::string>& names) override;
  int AreaItemCount() const override;
  bool AreaItemChecked(int row) const override;
  void SetAreaItemChecked(int row, bool checked) override;
  void SelectAreaItem(int row) override;
  void FocusAreaList() override;
  void FocusControl(TControl control) override;
  void SetStatus(const std::string& status, const std::string& status2) override;
  void SetProgress(int position, int maximum) override;
  void ShowProgress(bool visible) override;
  void SetTitle(const std::string& title) override;
  void Repaint() override;
  TMessageAnswer Message(const TMessage& message) override;
  bool SaveFileName(std::filesystem::path& fileName, TOutputFormat& format) override;
  bool ConfirmReplace(const std::filesystem::path& file) override;
  bool OpenFile(const std::filesystem::path& file) override;
  void EnableJobFileCommands(bool enabled) override;
  void EnableMapCommand(bool enabled) override;
  TWindowPlace WindowPlace() const override;
  bool MoveWindowTo(const TWindowPlace& place) override;
  int CurrentHour() override;
  void SetBusyCursor(bool busy) override;
  void Beep() override;
  void Flash(int count, int intervalMs) override;
  bool InitializeTaskbar() override;
  void SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) override;
  void ClearTaskbarProgress() override;
  void Post(std::function<void()> call) override;
  void ProcessPendingEvents() override;
  void ProcessPendingEventsWithoutInput() override;
  void Terminate() override;
  void Close() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // FormCloseQuery decides whether the window closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  // The window's menu (right click, Shift+F10, the menu key): the last
  // job's files, its map and the version.
  void CreateWindowMenu();
  void ConnectControls();
  // Runs handler the way a click does: an error it leaves is shown.
  void RunHandler(void (TFrmMain::*handler)());
  // The control named name in the design; null when there is none.
  QWidget* Find(std::string_view name) const;
  QWidget* Control(TControl control) const;
  QAbstractButton* Button(TControl control) const;
  void AddAreaItem(const QString& name);

  // The designed layout with room for the radio buttons' captions, as the
  // controls are laid out.
  std::vector<TDesignedControl> laidOut_;
  // The controls the logic addresses.
  std::map<TControl, QWidget*> controls_;
  // Those the view itself fills and reads.
  QComboBox* cmbArea_ = nullptr;
  QListWidget* lstArea_ = nullptr;
  QProgressBar* prgBar_ = nullptr;
  // "保存先フォルダを開く", "ログを開く" and "地図で見る" of the window's menu.
  QAction* actOpenFolder_ = nullptr;
  QAction* actOpenLog_ = nullptr;
  QAction* actOpenMap_ = nullptr;

  // cmbArea's item the logic last knew of, by its own choice or the
  // user's: choosing it again runs nothing.
  int prefectureChosen_ = 0;

  // The logic is changing the list's check marks: no handler runs.
  bool settingChecks_ = false;
  std::unique_ptr<TFrmMain> form_;
};
