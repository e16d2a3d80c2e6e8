#pragma once

// The DPI a window is drawn at, and the designed layout's pixels (at 96
// DPI) at it. The system's per-DPI functions are looked up at run time:
// Windows before 10 lacks some, and a program that imported them would not
// start there.

#include <windows.h>

#include <uxtheme.h>

struct TDesignedRect;

// A window's DPI, turning designed pixels into pixels at it.
class TWindowDpi {
 public:
  explicit TWindowDpi(UINT dpi = USER_DEFAULT_SCREEN_DPI) : dpi_(dpi) {}

  UINT Dpi() const { return dpi_; }
  // designed pixels at this DPI: Pixels(16) is 24 at 144 DPI.
  int Pixels(int designed) const { return MulDiv(designed, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI); }
  // pixels at this DPI as designed ones, rounded up, so that Pixels() of
  // the result is at least pixels again: Designed(25) is 17 at 144 DPI.
  int Designed(int pixels) const;
  // A designed rectangle at this DPI. Its edges are scaled, not its width,
  // so that controls that meet as designed still meet.
  RECT Rect(const TDesignedRect& rect) const;

 private:
  UINT dpi_;
};

// The DPI window is drawn at: its own (Windows 10), its monitor's (8.1) or
// the system's.
UINT DpiOfWindow(HWND window);

// rect, a client area, grown to the window's outer rectangle for style at
// dpi (AdjustWindowRectEx where the system has no per-DPI one).
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

// The theme data of classList for drawing in window at dpi (OpenThemeData
// where the system has no per-DPI one); null without visual styles.
HTHEME OpenThemeForDpi(HWND window, const wchar_t* classList, UINT dpi);
