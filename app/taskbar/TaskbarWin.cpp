// The Windows backend: ITaskbarList3 on the taskbar button of the program's
// main window (Windows 7 and later).

#include "app/taskbar/TaskbarBackend.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

namespace {

// Spelt out here so that the program needs no uuid library for them.
constexpr CLSID kClsidTaskbarList = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
constexpr IID kIidTaskbarList3 = {0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

// Holds the interface until the program ends. It keeps a COM initialisation
// of its own on the GUI thread, so that Release still finds COM alive after
// the program has uninitialised COM on its way out; static objects are
// destroyed on the thread that returns from main, which is the GUI thread.
class TTaskbarListHolder {
 public:
  TTaskbarListHolder() = default;
  TTaskbarListHolder(const TTaskbarListHolder&) = delete;
  TTaskbarListHolder& operator=(const TTaskbarListHolder&) = delete;
  ~TTaskbarListHolder() {
    if (list_) list_->Release();
    if (comInitialised_) CoUninitialize();
  }

  bool Open() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: COM already runs in another apartment on this
    // thread; it works, but that initialisation is not ours to undo.
    const bool initialised = SUCCEEDED(init);
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return false;

    ITaskbarList3* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(kClsidTaskbarList, nullptr, CLSCTX_INPROC_SERVER, kIidTaskbarList3,
                                   reinterpret_cast<void**>(&list))) &&
        list != nullptr) {
      if (list->HrInit() == S_OK) {
        list_ = list;
        comInitialised_ = initialised;
        return true;
      }
      list->Release();
    }
    if (initialised) CoUninitialize();
    return false;
  }

  ITaskbarList3* Get() const { return list_; }

 private:
  ITaskbarList3* list_ = nullptr;
  bool comInitialised_ = false;
};

TTaskbarListHolder& HeldTaskbarList() {
  static TTaskbarListHolder list;
  return list;
}

// The window set by SetTaskbarWindow, else the first visible window of this
// thread without an owner: dialogs and tool windows have no taskbar button
// of their own, and a hidden window has none either.
HWND TargetWindow() {
  if (const std::uintptr_t window = taskbar_backend::Window(); window != 0) return reinterpret_cast<HWND>(window);
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr ||
            (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) {
          return TRUE;
        }
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TBPFLAG ProgressFlag(TTaskBarProgressState state) {
  switch (state) {
    case TTaskBarProgressState::tbpsNone:
      return TBPF_NOPROGRESS;
    case TTaskBarProgressState::tbpsIndeterminate:
      return TBPF_INDETERMINATE;
    case TTaskBarProgressState::tbpsNormal:
      return TBPF_NORMAL;
    case TTaskBarProgressState::tbpsError:
      return TBPF_ERROR;
    case TTaskBarProgressState::tbpsPaused:
      return TBPF_PAUSED;
  }
  return TBPF_NOPROGRESS;
}

}  // namespace

bool taskbar_backend::Open() { return HeldTaskbarList().Open(); }

bool taskbar_backend::SendState(TTaskBarProgressState state) {
  const HWND window = TargetWindow();
  return window != nullptr && SUCCEEDED(HeldTaskbarList().Get()->SetProgressState(window, ProgressFlag(state)));
}

bool taskbar_backend::SendValue(std::uint64_t completed, std::uint64_t total) {
  const HWND window = TargetWindow();
  return window != nullptr && SUCCEEDED(HeldTaskbarList().Get()->SetProgressValue(window, completed, total));
}
