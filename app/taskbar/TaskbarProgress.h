#pragma once

// Progress on the program's taskbar button (Windows) or launcher icon (Linux
// docks that read the Unity launcher entry API, such as KDE Plasma's task
// manager and the GNOME docks): the design's W7taskbar, whose three
// functions keep their names. Every function runs on the GUI thread only.
//
// Windows needs the window whose button shows the progress: call
// SetTaskbarWindow with the main window's handle once it exists; without it
// the first visible window of the thread that has no owner is used. A button
// exists only once its window is shown: calls before that may show nothing.
// Linux addresses the application through its desktop file,
// "minaseru.desktop", so the program should call
// QGuiApplication::setDesktopFileName("minaseru") and the desktop file must be
// installed for a dock to show the progress.

#include <cstdint>

// How the taskbar shows the progress; the names follow the Windows taskbar.
enum class TTaskBarProgressState { tbpsNone, tbpsIndeterminate, tbpsNormal, tbpsError, tbpsPaused };

// Takes hold of the platform's taskbar interface; true when it is held. Once
// held, later calls return true at once and create nothing new.
bool InitializeTaskbarAPI();

// Shows the progress in the given state; false when the interface is not held
// or the platform refused.
bool SetTaskbarProgressState(TTaskBarProgressState state);

// Shows completed out of total (a value past total counts as total, a zero
// total as no progress); false when the interface is not held or the platform
// refused.
bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total);

// Names the window (its HWND) whose taskbar button shows the progress on
// Windows; ignored elsewhere.
void SetTaskbarWindow(std::uintptr_t window);
