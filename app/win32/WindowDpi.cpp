#include "app/win32/WindowDpi.h"

#include <shellscalingapi.h>

#include "app/DesignedLayout.h"

namespace {

// The function name of module, or null where the system has none. The
// modules stay loaded for the program's life.
template <typename TFunction>
TFunction SystemFunction(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryW(module);
  if (handle == nullptr) return nullptr;
  // Through the generic function type, which the compiler lets any cast to.
  return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

}  // namespace

int TWindowDpi::Designed(int pixels) const {
  const int dpi = static_cast<int>(dpi_);
  return (pixels * USER_DEFAULT_SCREEN_DPI + dpi - 1) / dpi;
}

RECT TWindowDpi::Rect(const TDesignedRect& rect) const {
  return {Pixels(rect.Left), Pixels(rect.Top), Pixels(rect.Right()), Pixels(rect.Bottom())};
}

UINT DpiOfWindow(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = SystemFunction<TGetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return dpi;
  }
  using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  static const auto getDpiForMonitor = SystemFunction<TGetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (getDpiForMonitor != nullptr &&
      SUCCEEDED(getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y)) &&
      y != 0) {
    return y;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
  using TAdjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = SystemFunction<TAdjust>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (adjust == nullptr || !adjust(&rect, style, FALSE, exStyle, dpi)) AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

HTHEME OpenThemeForDpi(HWND window, const wchar_t* classList, UINT dpi) {
  using TOpen = HTHEME(WINAPI*)(HWND, LPCWSTR, UINT);
  static const auto open = SystemFunction<TOpen>(L"uxtheme.dll", "OpenThemeDataForDpi");
  return open != nullptr ? open(window, classList, dpi) : OpenThemeData(window, classList);
}
