// The single-instance guard on Windows: the session-local named mutex.

#include "app/InstanceGuard.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

TInstanceGuard::TInstanceGuard(const std::string& name) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide.c_str());
  if (mutex == nullptr) {
    // No copy holds it: the system refused the mutex itself.
    error_ = "単一起動のミューテックス " + name + " を作れません (エラー " + std::to_string(GetLastError()) + ")。";
    return;
  }
  // An existing mutex is opened but not owned: another copy runs.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return;
  }
  mutex_ = mutex;
}

TInstanceGuard::~TInstanceGuard() {
  if (mutex_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(mutex_));
  CloseHandle(static_cast<HANDLE>(mutex_));
}

bool TInstanceGuard::Acquired() const { return mutex_ != nullptr; }
