#pragma once

// The window's dialogs through the system's own calls: MessageBoxW, the
// save dialog (GetSaveFileNameW) and its replace question, and
// ShellExecuteW "open". Each has a hook for the tests of the Win32 window;
// when set, the hook answers and nothing is shown.

#include <windows.h>

#include <filesystem>
#include <functional>

#include "app/MainView.h"

class TWin32Dialogs {
 public:
  // Shows a modal message box owned by owner and returns the button pressed.
  static TMessageAnswer Message(HWND owner, const TMessage& message);

  // The MessageBoxW style of message: its buttons, icon, default button
  // and topmost flag.
  static UINT MessageBoxStyle(const TMessage& message);

  // Runs the save dialog proposing fileName with the file type of format
  // selected; false when the user cancels, else fileName holds the chosen
  // path and format the chosen type.
  static bool SaveFileName(HWND owner, std::filesystem::path& fileName, TOutputFormat& format);

  // Asks, as the save dialog would, before file, which exists, is replaced;
  // No is the default. True for Yes.
  static bool ConfirmReplace(HWND owner, const std::filesystem::path& file);

  // Opens file with the program the shell associates with it; false when
  // none could be started.
  static bool OpenFile(HWND owner, const std::filesystem::path& file);

  // The save dialog's title, also the caption of its replace question.
  static constexpr const char* kSaveDialogTitle = "取得情報の保存先を指定してください";

  // Test hooks; empty means the real thing.
  static std::function<TMessageAnswer(const TMessage&)> MessageHook;
  static std::function<bool(std::filesystem::path&, TOutputFormat&)> SaveFileNameHook;
  static std::function<bool(const std::filesystem::path&)> OpenFileHook;
};
