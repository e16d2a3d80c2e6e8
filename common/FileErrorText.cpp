#include "common/FileErrorText.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The system's own words for error, in UTF-8 on one line.
std::string SystemWords(const std::error_code& error) {
#if defined(_WIN32)
  // The runtime gives the system's messages in the ANSI code page.
  if (error.category() == std::system_category()) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
      utf8.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), bytes, nullptr, nullptr);
    }
    LocalFree(text);
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) utf8.pop_back();
    if (!utf8.empty()) return utf8;
  }
#endif
  return error.message();
}

}  // namespace

std::string FileErrorText(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted) {
    return "書き込みが許可されていません";
  }
  if (condition == std::errc::read_only_file_system) return "読み取り専用の場所です";
  if (condition == std::errc::no_space_on_device) return "ディスクの空きがありません";
  if (condition == std::errc::device_or_resource_busy || condition == std::errc::text_file_busy) {
    return "使用中です";
  }
  if (condition == std::errc::no_such_file_or_directory) return "見つかりません";
  return SystemWords(error);
}
