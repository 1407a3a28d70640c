#include "KryProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace rz::testing {

namespace {

[[noreturn]] void ExecKry(const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    // kry speaks as its user's locale asks; the tests hear the German it is written in unless a test
    // asks for another language through env.
    ::setenv("LANG", "de_DE.UTF-8", 1);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
    for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    static std::string program = KRY_PATH;
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

void WriteAllTo(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

int StatusOf(int waited) {
    if (WIFEXITED(waited)) return WEXITSTATUS(waited);
    if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
    return -1;
}

// The user kry is to run as; nothing: the user of the tests.
using User = std::optional<std::pair<uid_t, gid_t>>;

// Where standard output goes: a pipe read into KryRun::out, or the file of this name.
using Output = std::optional<std::string>;

KryRun Run(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
           const std::vector<std::string>& env, const User& user, const Output& outputFile = std::nullopt) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        if (outputFile) {
            const int file = ::open(outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
        } else {
            ::dup2(out[1], STDOUT_FILENO);
        }
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 || ::setuid(user->first) != 0))
            ::_exit(125);
        ExecKry(args, cwd, env);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // kry may stop reading early (a password is one line): a broken pipe is no failure here.
    ::signal(SIGPIPE, SIG_IGN);

    KryRun run;
    std::size_t written = 0;
    int toChild = in[1];
    if (input.empty()) {
        ::close(toChild);
        toChild = -1;
    }
    bool outOpen = !outputFile, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], static_cast<short>(outOpen ? POLLIN : 0), 0},
                         {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0},
                         {toChild, static_cast<short>(toChild >= 0 ? POLLOUT : 0), 0}};
        if (const int ready = ::poll(fds, 3, 30000); ready < 0 && errno == EINTR) {
            continue;
        } else if (ready <= 0) {
            // A kry that neither ends nor writes for that long hangs: stop it rather than the tests,
            // and say so where every test shows standard error.
            ::kill(pid, SIGKILL);
            run.err += "\n[the test stopped kry: no output and no end within 30 s]\n";
            break;
        }
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
        if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(toChild, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == input.size()) {
                ::close(toChild);
                toChild = -1;
            }
        }
    }
    if (toChild >= 0) ::close(toChild);
    ::close(out[0]);
    ::close(err[0]);
    int waited = 0;
    ::waitpid(pid, &waited, 0);
    run.status = StatusOf(waited);
    return run;
}

// Tracing, for a run stopped on its way out: the child asks for it before exec; the parent takes
// it from the stop at exec on and has it stop again at its exit (and killed with the tracer).
void TraceMe() {
    // In a sanitizer build, the leak check at exit stops the process's threads with ptrace, which
    // a traced process cannot do: it would end the run with an error of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
}

bool FollowFromExec(pid_t pid) {
    int waited = 0;
    if (::waitpid(pid, &waited, 0) != pid || !WIFSTOPPED(waited)) return false;
    if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0) return false;
    return ::ptrace(PTRACE_CONT, pid, nullptr, nullptr) == 0;
}

enum class Traced { AtExit, Ended, TimedOut };

// Waits for the stop at exit, handing on any other signal, with pump() called meanwhile (it reads
// the output, waiting a little for it).
Traced AwaitExitStop(pid_t pid, int& waited, std::chrono::milliseconds timeout, const std::function<void()>& pump) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (::waitpid(pid, &waited, WNOHANG) == pid) {
            if (WIFEXITED(waited) || WIFSIGNALED(waited)) return Traced::Ended;
            if (WIFSTOPPED(waited)) {
                if ((waited >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) return Traced::AtExit;
                const int sig = WSTOPSIG(waited) == SIGTRAP ? 0 : WSTOPSIG(waited);
                ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>(sig)));
                continue;
            }
        }
        if (std::chrono::steady_clock::now() > end) return Traced::TimedOut;
        pump();
    }
}

// After AwaitExitStop: lets a stopped kry end, or ends one that hangs; the exit status as RunKry
// gives it, -1 for one that did not stop at its exit. Says in note what went wrong.
int EndTraced(pid_t pid, Traced traced, int waited, const std::function<void(pid_t)>& atExit,
              std::chrono::milliseconds timeout, std::string& note) {
    switch (traced) {
        case Traced::AtExit:
            atExit(pid);
            ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
            ::waitpid(pid, &waited, 0);
            return StatusOf(waited);
        case Traced::Ended: note = "\n[kry ended without stopping at its exit]\n"; return -1;
        case Traced::TimedOut: break;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &waited, 0);
    note = "\n[the test stopped kry: it did not come to its end within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + " s]\n";
    return -1;
}

}  // namespace

KryRun RunKryStoppedAtExit(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
                           const std::function<void(pid_t)>& atExit, const std::vector<std::string>& env,
                           std::chrono::milliseconds timeout) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        TraceMe();
        ExecKry(args, cwd, env);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // Written beside the run: an input larger than a pipe holds (a container on standard input) is
    // taken only once kry runs; one it does not take ends with the pipe when kry ends.
    std::thread feeding([&] {
        WriteAllTo(in[1], input);
        ::close(in[1]);
    });

    KryRun run;
    const auto pump = [&](int timeoutMs) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) <= 0) return false;
        bool any = false;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            if (n > 0) any = true;
        }
        return any;
    };
    int waited = 0;
    std::string note;
    if (!FollowFromExec(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &waited, 0);
        note = "\n[kry could not be traced]\n";
    } else {
        const Traced traced = AwaitExitStop(pid, waited, timeout, [&] { pump(5); });
        run.status = EndTraced(pid, traced, waited, atExit, timeout, note);
    }
    while (pump(0)) {
    }
    feeding.join();
    ::close(out[0]);
    ::close(err[0]);
    run.err += note;
    return run;
}

KryRun RunKry(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
              const std::vector<std::string>& env) {
    return Run(args, input, cwd, env, std::nullopt);
}

KryRun RunKryWritingTo(const std::string& outputPath, const std::vector<std::string>& args, const std::string& input,
                       const std::string& cwd) {
    return Run(args, input, cwd, {}, std::nullopt, outputPath);
}

KryRun RunKryAs(uid_t uid, gid_t gid, const std::vector<std::string>& args, const std::string& input,
                const std::string& cwd) {
    return Run(args, input, cwd, {}, std::make_pair(uid, gid));
}

KryChild::KryChild(const std::vector<std::string>& args, const std::string& cwd) {
    int in[2];
    if (::pipe(in) != 0) throw std::runtime_error("pipe failed");
    ::signal(SIGPIPE, SIG_IGN);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::close(null);
        // The stop signals as a shell gives them, whatever the tests were started with (nohup
        // ignores SIGHUP): kry leaves a signal ignored that it was started to ignore.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
        ExecKry(args, cwd, {});
    }
    ::close(in[0]);
    input_ = in[1];
}

KryChild::~KryChild() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void KryChild::type(const std::string& text) { WriteAllTo(input_, text); }

int KryChild::wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int waited = 0;
    while (::waitpid(pid_, &waited, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) return -1;
        ::usleep(2'000);
    }
    pid_ = -1;
    return StatusOf(waited);
}

KryTerminal::KryTerminal(const std::vector<std::string>& args, const std::string& cwd, bool stopAtExit,
                         const std::vector<std::string>& env) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (stopAtExit) TraceMe();
        ExecKry(args, cwd, env);
    }
    if (stopAtExit && !FollowFromExec(pid_)) throw std::runtime_error("kry could not be traced");
}

KryTerminal::~KryTerminal() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

bool KryTerminal::ReadSome(std::chrono::milliseconds timeout) {
    pollfd fd = {master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // Once the program has ended the terminal reports EIO.
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool KryTerminal::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto found = screen_.find(text, consumed_);
        if (found != std::string::npos) {
            consumed_ = found + text.size();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(left)) return false;
    }
}

void KryTerminal::type(const std::string& text) { WriteAllTo(master_, text); }

bool KryTerminal::echoOn() const {
    // On Linux the master side reports the terminal settings the program set on its side.
    termios settings{};
    return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

int KryTerminal::finish() {
    while (ReadSome(std::chrono::seconds(10))) {
    }
    int waited = 0;
    for (int tries = 0; ::waitpid(pid_, &waited, WNOHANG) == 0; ++tries) {
        // A program that neither ends nor writes is hanging: end it and say so in the status.
        if (tries == 100) ::kill(pid_, SIGKILL);
        ::usleep(50'000);
    }
    pid_ = -1;
    return StatusOf(waited);
}

int KryTerminal::finishStoppedAtExit(const std::function<void(pid_t)>& atExit, std::chrono::milliseconds timeout) {
    int waited = 0;
    const Traced traced = AwaitExitStop(pid_, waited, timeout, [&] { ReadSome(std::chrono::milliseconds(5)); });
    std::string note;
    const int status = EndTraced(pid_, traced, waited, atExit, timeout, note);
    screen_ += note;
    if (status >= 0) {
        while (ReadSome(std::chrono::milliseconds(100))) {
        }
    }
    pid_ = -1;
    return status;
}

}  // namespace rz::testing
