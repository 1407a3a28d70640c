// Reading answers from standard input and the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace rz::cli {

// Longest line kept. Only the first 256 characters of a password take part, so cutting a longer
// line changes nothing, and input without a line end cannot make the program grow without bound.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Reads one line from fd, without its line end ("\n" or "\r\n"). Nothing at the end of input
// when not even a partial line was there. Reads byte by byte so that nothing behind the line is
// taken from the input.
std::optional<std::string> ReadLine(int fd);

// Writes prompt to promptFd and reads one line from the terminal fd with echo switched off. The
// terminal's settings come back on every way out, also when the program is interrupted meanwhile.
// Nothing at the end of input, or when the echo cannot be switched off.
std::optional<std::string> ReadHiddenLine(int fd, int promptFd, const std::string& prompt);

// Writes all of text to fd.
void WriteAll(int fd, const std::string& text);

}  // namespace rz::cli
