#pragma once

// What each platform file (TaskbarDBus.cpp, TaskbarWin.cpp) provides to
// TaskbarProgress.cpp. Not for use outside app/taskbar/.

#include <cstdint>

#include "app/taskbar/TaskbarProgress.h"

namespace taskbar_backend {

// Takes hold of the platform interface; true when it is held. Called until it
// succeeds once, and on failure leaves nothing behind.
bool Open();

// Sends a state; called only while the interface is held.
bool SendState(TTaskBarProgressState state);

// Sends a value with completed <= total and total > 0; called only while the
// interface is held.
bool SendValue(std::uint64_t completed, std::uint64_t total);

// The window set with SetTaskbarWindow, 0 when none was.
std::uintptr_t Window();

}  // namespace taskbar_backend
