#include "common/FileErrorText.h"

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
  return error.message();
}
