#pragma once

// Text from the sites on its way to a terminal or a log file. A page can
// hold any byte, and a terminal acts on control characters: ESC ] 0 ; … BEL
// retitles it, ESC [ 2 J clears it, a CR or LF starts a line that looks like
// one of the program's own. So text taken from a page is shown with its
// control characters written out instead.

#include <string>
#include <string_view>

// utf8 with each control character written out: C0 characters and DEL as
// "\x1b" (two hex digits), C1 characters (U+0080 to U+009F, which some
// terminals also act on) as "\u009b". A tab stays: it only moves along the
// line. A backslash stays as it is (paths on Windows hold them), so the
// result is for reading, not for reading back.
// EscapeControlsUtf8("a\x1b[2Jb\r\n") == "a\\x1b[2Jb\\x0d\\x0a".
std::string EscapeControlsUtf8(std::string_view utf8);
