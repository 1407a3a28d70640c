#include "cli/Terminal.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace rz::cli {

namespace {

// What a signal handler needs to give the terminal its echo back before the program ends.
volatile std::sig_atomic_t gRestoreFd = -1;
struct termios gSaved;

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreAndRaise(int sig) {
    if (gRestoreFd >= 0) ::tcsetattr(gRestoreFd, TCSANOW, &gSaved);
    // The line the user was typing on ends here; put the cursor on a fresh line.
    const char newline = '\n';
    [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, &newline, 1);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

namespace {

// One line into Text (std::string or Secret), byte by byte from fd.
template <typename Text>
std::optional<Text> ReadLineInto(int fd, bool* tooLong) {
    Text line;
    bool any = false;
    bool dropped = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        // One byte more than a line may hold is kept: it may be the "\r" of a "\r\n" line end.
        if (line.size() <= kMaxLineBytes) line.push_back(c);
        else dropped = true;
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool cut = dropped || line.size() > kMaxLineBytes;
    if (cut) line.resize(kMaxLineBytes);
    if (tooLong) *tooLong = cut;
    return line;
}

}  // namespace

std::optional<std::string> ReadLine(int fd, bool* tooLong) { return ReadLineInto<std::string>(fd, tooLong); }

std::optional<Secret> ReadSecretLine(int fd, bool* tooLong) { return ReadLineInto<Secret>(fd, tooLong); }

std::optional<Secret> ReadHiddenLine(int fd, int promptFd, const std::string& prompt) {
    struct termios saved;
    if (::tcgetattr(fd, &saved) != 0) return std::nullopt;
    struct termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);

    gSaved = saved;
    gRestoreFd = fd;
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    struct sigaction previous[std::size(kRestoreSignals)];
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
        ::sigaction(kRestoreSignals[i], nullptr, &previous[i]);
        // A signal the program was started to ignore stays ignored.
        if (previous[i].sa_handler != SIG_IGN) ::sigaction(kRestoreSignals[i], &action, nullptr);
    }

    std::optional<Secret> line;
    // Typed-ahead input was shown on the screen; it is dropped rather than taken as the password.
    if (::tcsetattr(fd, TCSAFLUSH, &hidden) == 0) {
        WriteAll(promptFd, prompt);
        line = ReadSecretLine(fd);
        ::tcsetattr(fd, TCSANOW, &saved);
        WriteAll(promptFd, "\n");
    }

    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) ::sigaction(kRestoreSignals[i], &previous[i], nullptr);
    gRestoreFd = -1;
    return line;
}

}  // namespace rz::cli
