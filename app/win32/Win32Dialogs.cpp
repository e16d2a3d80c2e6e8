#include "app/win32/Win32Dialogs.h"

#include <dlgs.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/win32/WideText.h"
#include "worker/output/OutputFormat.h"

std::function<TMessageAnswer(const TMessage&)> TWin32Dialogs::MessageHook;
std::function<bool(std::filesystem::path&, TOutputFormat&)> TWin32Dialogs::SaveFileNameHook;
std::function<void(HWND, const OPENFILENAMEW&)> TWin32Dialogs::SaveDialogHook;
std::function<UINT(HMENU)> TWin32Dialogs::PopupMenuHook;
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

// The extension of each format without its dot ("csv"), in their order:
// the save dialog's default extension for its type.
const std::vector<std::wstring>& DefaultExtensions() {
  static const std::vector<std::wstring> extensions = [] {
    std::vector<std::wstring> list;
    for (const TOutputFormatInfo& info : OutputFormats()) list.push_back(WideFromUtf8(info.Extension).substr(1));
    return list;
  }();
  return extensions;
}

// The explorer-style save dialog calls this from the empty child dialog
// it makes for it: on another file type, the type's extension becomes the
// default one and replaces another type's in the name typed so far.
UINT_PTR CALLBACK SaveDialogProc(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY) return 0;
  const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
  const HWND dialog = GetParent(child);
  if (notify->hdr.code == CDN_INITDONE && TWin32Dialogs::SaveDialogHook) {
    TWin32Dialogs::SaveDialogHook(dialog, *notify->lpOFN);
  }
  if (notify->hdr.code != CDN_TYPECHANGE) return 0;
  const DWORD type = notify->lpOFN->nFilterIndex;  // 1-based
  if (type < 1 || type > OutputFormats().size()) return 0;
  SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(DefaultExtensions()[type - 1].c_str()));
  const auto length = SendMessageW(dialog, CDM_GETSPEC, 0, 0);  // with the terminating NUL
  if (length <= 1) return 0;
  std::wstring name(static_cast<std::size_t>(length), L'\0');
  SendMessageW(dialog, CDM_GETSPEC, static_cast<WPARAM>(length), reinterpret_cast<LPARAM>(name.data()));
  name.resize(std::wcslen(name.c_str()));
  const std::wstring swapped = TWin32Dialogs::WithTypeExtension(name, OutputFormats()[type - 1].Format);
  if (swapped == name) return 0;
  // The file-name box: a combo box in the explorer style, an edit before it.
  const int box = GetDlgItem(dialog, cmb13) != nullptr ? cmb13 : edt1;
  SendMessageW(dialog, CDM_SETCONTROLTEXT, box, reinterpret_cast<LPARAM>(swapped.c_str()));
  return 0;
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
  dialog.lpstrDefExt = DefaultExtensions()[static_cast<std::size_t>(format)].c_str();
  dialog.lpfnHook = SaveDialogProc;
  // No initial folder. No overwrite prompt: the window's logic asks, once
  // the name has the type's extension.
  dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (!GetSaveFileNameW(&dialog)) return false;
  fileName = std::filesystem::path(file.data());
  if (dialog.nFilterIndex >= 1 && dialog.nFilterIndex <= OutputFormats().size()) {
    format = OutputFormats()[dialog.nFilterIndex - 1].Format;
  }
  return true;
}

std::wstring TWin32Dialogs::WithTypeExtension(const std::wstring& name, TOutputFormat format) {
  const auto endsWith = [&name](const std::wstring& extension) {
    return name.size() >= extension.size() &&
           CompareStringOrdinal(name.c_str() + name.size() - extension.size(), static_cast<int>(extension.size()),
                                extension.c_str(), static_cast<int>(extension.size()), TRUE) == CSTR_EQUAL;
  };
  const std::wstring extension = WideFromUtf8(FormatInfo(format).Extension);
  if (endsWith(extension)) return name;
  for (const TOutputFormatInfo& info : OutputFormats()) {
    if (const std::wstring other = WideFromUtf8(info.Extension); endsWith(other)) {
      return name.substr(0, name.size() - other.size()) + extension;
    }
  }
  return name;
}

bool TWin32Dialogs::ConfirmReplace(HWND owner, const std::filesystem::path& file) {
  // The question of the system's overwrite prompt, under the dialog's title.
  const std::string text = Utf8FromWide(file.filename().wstring()) + " は既に存在します。\n上書きしますか?";
  return Message(owner, {.Text = text,
                         .Caption = kSaveDialogTitle,
                         .Icon = TMessageIcon::Warning,
                         .YesNo = true,
                         .DefaultNo = true,
                         .Topmost = false}) == TMessageAnswer::Yes;
}

UINT TWin32Dialogs::PopupMenu(HWND owner, HMENU menu, POINT at) {
  if (PopupMenuHook) return PopupMenuHook(menu);
  return static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
}

bool TWin32Dialogs::OpenFile(HWND owner, const std::filesystem::path& file) {
  if (OpenFileHook) return OpenFileHook(file);
  const HINSTANCE result = ShellExecuteW(owner, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}
