#pragma once

// The window's dialogs through the system's own calls: MessageBoxW, the
// save dialog (GetSaveFileNameW) and the replace question, the window's
// popup menu, and ShellExecuteW "open". Each has a hook for the tests of
// the Win32 window; when set, the hook answers and nothing is shown.

#include <windows.h>

#include <commdlg.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/MainView.h"

class TWin32Dialogs {
 public:
  // Shows a modal message box owned by owner and returns the button pressed.
  static TMessageAnswer Message(HWND owner, const TMessage& message);

  // The MessageBoxW style of message: its buttons, icon, default button
  // and topmost flag.
  static UINT MessageBoxStyle(const TMessage& message);

  // Runs the save dialog proposing fileName with the file type of format
  // selected and its extension the default one; false when the user
  // cancels, else fileName holds the chosen path and format the chosen
  // type. Choosing another type puts its extension on the name in place of
  // another type's. The dialog asks nothing before a file is replaced.
  static bool SaveFileName(HWND owner, std::filesystem::path& fileName, TOutputFormat& format);

  // name with format's extension in place of another format's, in any
  // letter case: "data.CSV" for GeoJSON → "data.geojson"; a name without
  // one stays.
  static std::wstring WithTypeExtension(const std::wstring& name, TOutputFormat format);

  // Asks, in the words of the system's own question, before file, which
  // exists, is replaced; No is the default. True for Yes.
  static bool ConfirmReplace(HWND owner, const std::filesystem::path& file);

  // Shows menu at the screen point at for owner until the user picks a
  // command or closes it; the command's id, 0 for none.
  static UINT PopupMenu(HWND owner, HMENU menu, POINT at);

  // Opens file with the program the shell associates with it; false when
  // none could be started.
  static bool OpenFile(HWND owner, const std::filesystem::path& file);

  // The save dialog's title, also the caption of its replace question.
  static constexpr const char* kSaveDialogTitle = "取得情報の保存先を指定してください";

  // Test hooks; empty means the real thing.
  static std::function<TMessageAnswer(const TMessage&)> MessageHook;
  static std::function<bool(std::filesystem::path&, TOutputFormat&)> SaveFileNameHook;
  // Stands for the user in the real save dialog once it is up: dialog is
  // the dialog's window, options what it was opened with; the hook ends it.
  static std::function<void(HWND dialog, const OPENFILENAMEW& options)> SaveDialogHook;
  static std::function<UINT(HMENU)> PopupMenuHook;
  static std::function<bool(const std::filesystem::path&)> OpenFileHook;
};
