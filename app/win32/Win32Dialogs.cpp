#include "app/win32/Win32Dialogs.h"

#include <commdlg.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/win32/WideText.h"
#include "worker/output/OutputFormat.h"

std::function<TMessageAnswer(const TMessage&)> TWin32Dialogs::MessageHook;
std::function<bool(std::filesystem::path&, TOutputFormat&)> TWin32Dialogs::SaveFileNameHook;
std::function<bool(const std::filesystem::path&)> TWin32Dialogs::OpenFileHook;

namespace {

// One entry: the name shown, then the pattern; the list ends in two NULs.
// The save dialog's file types, one per output format in their order:
// "label\0pattern\0" each, and one more "\0" at the end.
std::wstring FileTypesFilter() {
  std::wstring filter;
  for (const TOutputFormatInfo& info : OutputFormats()) {
    filter += WideFromUtf8(info.FilterUtf8) + L'\0' + L'*' + WideFromUtf8(info.Extension) + L'\0';
  }
  return filter + L'\0';
}

UINT IconStyle(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Question:
      return MB_ICONQUESTION;
    case TMessageIcon::Warning:
      return MB_ICONWARNING;
    case TMessageIcon::Error:
      return MB_ICONERROR;
    case TMessageIcon::Information:
      break;
  }
  return MB_ICONINFORMATION;
}

}  // namespace

UINT TWin32Dialogs::MessageBoxStyle(const TMessage& message) {
  UINT style = (message.YesNo ? MB_YESNO : MB_OK) | IconStyle(message.Icon);
  if (message.YesNo && message.DefaultNo) style |= MB_DEFBUTTON2;
  if (message.Topmost) style |= MB_TOPMOST;
  return style;
}

TMessageAnswer TWin32Dialogs::Message(HWND owner, const TMessage& message) {
  if (MessageHook) return MessageHook(message);
  const int pressed = MessageBoxW(owner, WideFromUtf8(message.Text).c_str(), WideFromUtf8(message.Caption).c_str(),
                                  MessageBoxStyle(message));
  if (!message.YesNo) return TMessageAnswer::Ok;
  return pressed == IDYES ? TMessageAnswer::Yes : TMessageAnswer::No;
}

bool TWin32Dialogs::SaveFileName(HWND owner, std::filesystem::path& fileName, TOutputFormat& format) {
  if (SaveFileNameHook) return SaveFileNameHook(fileName, format);
  // Room for the longest path the system takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring proposed = fileName.wstring();
  proposed.copy(file.data(), std::min(proposed.size(), file.size() - 1));
  const std::wstring title = WideFromUtf8(kSaveDialogTitle);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  const std::wstring filter = FileTypesFilter();
  dialog.lpstrFilter = filter.c_str();
  // 1-based, in OutputFormats() order.
  dialog.nFilterIndex = static_cast<DWORD>(format) + 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.c_str();
  // No initial folder and no default extension: the window's logic
  // completes the chosen type's extension itself.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!GetSaveFileNameW(&dialog)) return false;
  fileName = std::filesystem::path(file.data());
  if (dialog.nFilterIndex >= 1 && dialog.nFilterIndex <= OutputFormats().size()) {
    format = OutputFormats()[dialog.nFilterIndex - 1].Format;
  }
  return true;
}

bool TWin32Dialogs::ConfirmReplace(HWND owner, const std::filesystem::path& file) {
  // The question of the dialog's own overwrite prompt, with its title.
  const std::string text = Utf8FromWide(file.filename().wstring()) + " は既に存在します。\n上書きしますか?";
  return Message(owner, {.Text = text,
                         .Caption = kSaveDialogTitle,
                         .Icon = TMessageIcon::Warning,
                         .YesNo = true,
                         .DefaultNo = true,
                         .Topmost = false}) == TMessageAnswer::Yes;
}

bool TWin32Dialogs::OpenFile(HWND owner, const std::filesystem::path& file) {
  if (OpenFileHook) return OpenFileHook(file);
  const HINSTANCE result = ShellExecuteW(owner, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}
