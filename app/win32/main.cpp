// minaseru.exe: the program's window. One copy runs at a time: a second one
// brings the running copy's window to the front and ends with exit code 1,
// showing nothing itself.

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <exception>

#include "app/InstanceGuard.h"
#include "app/win32/Win32Dialogs.h"
#include "app/win32/Win32MainWindow.h"
#include "common/DataFolders.h"
#include "common/ScratchFile.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  TInstanceGuard guard("Minaseru_Search");
  if (!guard.Acquired() && !guard.Error().empty()) {
    // No lock to be had: said, not taken for another copy.
    TWin32Dialogs::Message(nullptr, ExceptionMessage(guard.Error()));
    return 1;
  }
  if (!guard.Acquired()) {
    TWin32MainWindow::BringRunningCopyToFront();
    return 1;
  }

  // An installed program's folders in the user's profile: one that cannot
  // be made is named, and the program ends.
  const TDataFolders folders = DataFolders();
  try {
    PrepareDataFolders(folders);
  } catch (const std::exception& error) {
    TWin32Dialogs::Message(nullptr, ExceptionMessage(error.what()));
    return 1;
  }
  // Scratch files of jobs and commands that were killed.
  RemoveStaleScratchFiles(folders.Scratch);

  // The shell's calls (opening the file, the taskbar) want a
  // single-threaded apartment on the window's thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  int exitCode = 0;
  // The window shows its handlers' errors itself; one that escapes the
  // window's making is shown here, and the program ends as usual.
  try {
    TWin32MainWindow window;
    window.Show(showCommand);
    exitCode = window.Run();
    // The loop can end while a job still calls into the window (one left
    // stopping after a second Cancel): the window may only go once every
    // job is done.
    if (!window.Form().WaitForLiveWorkers()) std::_Exit(exitCode);
  } catch (const std::exception& error) {
    TWin32Dialogs::Message(nullptr, ExceptionMessage(error.what()));
  } catch (...) {
    TWin32Dialogs::Message(nullptr, ExceptionMessage(""));
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return exitCode;
}
