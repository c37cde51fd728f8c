#pragma once
// Text that comes from outside (file names, device names) on its way to people: a
// check that it is printable, a form that stays on one line, and console output that
// reports a failed write instead of losing it.
#include <cstdio>
#include <string>

namespace zuno {

// True when the text is valid UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF) and holds no control character: none of U+0000..U+001F, U+007F
// (DEL) or U+0080..U+009F. Such text cannot move a terminal's cursor, start an
// escape sequence or hide part of itself.
bool IsPrintableUtf8(const std::string& text);

// The text with every control character, backslash and byte that is not valid UTF-8
// written as an escape: \n, \r, \t, \\ and \xHH for single bytes, \u00HH for the
// U+0080..U+009F controls. Printable text comes back unchanged, so a name is shown
// as it is unless it would break the line or the terminal.
std::string EscapeToOneLine(const std::string& text);

// Flushes `to` and reports whether all that was written to it arrived. On a write
// error (a full disk, a closed pipe) prints "<program>: cannot write the output:
// <reason>" on standard error and returns false.
bool FinishOutput(std::FILE* to, const char* program);

} // namespace zuno
