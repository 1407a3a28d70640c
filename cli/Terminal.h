// Reading answers from standard input and the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/Secrets.h"

namespace rz::cli {

// Longest line kept, so that input without a line end cannot make the program grow without bound.
// A longer line is not cut silently: the caller is told, and refuses it as a password.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Reads one line from fd, without its line end ("\n" or "\r\n"). Nothing at the end of input
// when not even a partial line was there. Reads byte by byte so that nothing behind the line is
// taken from the input. A line longer than kMaxLineBytes is read to its end but only its first
// kMaxLineBytes bytes are kept; *tooLong (when given) says whether that happened.
std::optional<std::string> ReadLine(int fd, bool* tooLong = nullptr);
// The same for a password: read straight into a Secret, so that no byte of it is left behind.
std::optional<Secret> ReadSecretLine(int fd, bool* tooLong = nullptr);

// Writes prompt to promptFd and reads one line from the terminal fd with echo switched off. The
// terminal's settings come back on every way out, also when the program is interrupted meanwhile.
// Nothing at the end of input, or when the echo cannot be switched off. The line is a password:
// it is read as ReadSecretLine reads it.
std::optional<Secret> ReadHiddenLine(int fd, int promptFd, const std::string& prompt);

// Writes all of text to fd.
void WriteAll(int fd, const std::string& text);

}  // namespace rz::cli
