#include "app/taskbar/TaskbarProgress.h"

#include "app/taskbar/TaskbarBackend.h"

namespace {

// GUI thread only, so plain globals need no lock.
bool g_held = false;
std::uintptr_t g_window = 0;

}  // namespace

bool InitializeTaskbarAPI() {
  if (!g_held) g_held = taskbar_backend::Open();
  return g_held;
}

bool SetTaskbarProgressState(TTaskBarProgressState state) { return g_held && taskbar_backend::SendState(state); }

bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
  if (!g_held) return false;
  // Backends get a well-formed fraction: neither platform documents what it
  // does with an empty total or an overrun.
  if (total == 0) return taskbar_backend::SendValue(0, 1);
  return taskbar_backend::SendValue(completed < total ? completed : total, total);
}

void SetTaskbarWindow(std::uintptr_t window) { g_window = window; }

std::uintptr_t taskbar_backend::Window() { return g_window; }
