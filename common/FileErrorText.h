#pragma once

// Why a file operation failed, in the user's words (UTF-8): the common
// causes in Japanese, anything else as the system words it, on one line.

#include <string>
#include <system_error>

std::string FileErrorText(const std::error_code& error);
