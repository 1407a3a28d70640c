// Runs the built kry binary: once with pipes, or on a pseudo-terminal that a test types into.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rz::testing {

// Exit code, or 128 + signal number when kry was killed.
struct KryRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs kry with args in folder cwd, standard input fed from input (then closed). env entries
// ("TZ=UTC") are added to the environment. Every kry these helpers start speaks German
// (LANG=de_DE.UTF-8, no LC_ALL, LC_MESSAGES or LANGUAGE) unless env sets another locale.
KryRun RunKry(const std::vector<std::string>& args, const std::string& input = "", const std::string& cwd = "",
              const std::vector<std::string>& env = {});

// As RunKry, with standard output opened on the file outputPath ("/dev/full") instead of a pipe;
// out stays empty. Status 126: the file could not be opened.
KryRun RunKryWritingTo(const std::string& outputPath, const std::vector<std::string>& args,
                       const std::string& input = "", const std::string& cwd = "");

// As RunKry, with kry running as the user uid and the group gid, without supplementary groups; for
// a test that runs as root and needs file modes to apply. Status 125: the user could not be taken.
KryRun RunKryAs(uid_t uid, gid_t gid, const std::vector<std::string>& args, const std::string& input,
                const std::string& cwd);

// As RunKry, with kry stopped on its way out: after everything of its own has run (destructors,
// exit handlers) and before the system takes its memory, atExit(pid) may read that memory through
// /proc/PID/mem. kry is traced for it (ptrace), which a normal run never is. Input is written
// beside the run, output stays below a pipe's capacity. A kry that does not come to its end within timeout is killed, and
// err says so. env entries are added to its environment, as for RunKry.
KryRun RunKryStoppedAtExit(const std::vector<std::string>& args, const std::string& input, const std::string& cwd,
                           const std::function<void(pid_t)>& atExit, const std::vector<std::string>& env = {},
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

// kry in the background, its standard input a pipe the test writes to and its output thrown away,
// so that a test can stop it at a moment of its choosing.
class KryChild {
public:
    KryChild(const std::vector<std::string>& args, const std::string& cwd);
    // Ends and reaps it when it still runs.
    ~KryChild();
    KryChild(const KryChild&) = delete;
    KryChild& operator=(const KryChild&) = delete;

    int pid() const { return pid_; }
    void type(const std::string& text);
    // The exit status (as RunKry gives it) once it has ended, or -1 when it has not within timeout.
    int wait(std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
    int input_ = -1;
};

// kry on a pseudo-terminal: standard input, output and error are all the terminal.
class KryTerminal {
public:
    // With stopAtExit, kry is traced as by RunKryStoppedAtExit; see finishStoppedAtExit. env as for
    // RunKry.
    KryTerminal(const std::vector<std::string>& args, const std::string& cwd, bool stopAtExit = false,
                const std::vector<std::string>& env = {});
    ~KryTerminal();
    KryTerminal(const KryTerminal&) = delete;
    KryTerminal& operator=(const KryTerminal&) = delete;

    // Reads until text has appeared after what earlier waits consumed; false on timeout or end.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Types text as a user would.
    void type(const std::string& text);
    // Whether the terminal echoes what is typed right now.
    bool echoOn() const;
    // Reads to the end and returns the exit status (as RunKry does).
    int finish();
    // For a kry started with stopAtExit: reads until it stops on its way out, runs atExit(pid) and
    // lets it end; the exit status, or -1 when it did not stop within timeout (it is killed).
    int finishStoppedAtExit(const std::function<void(pid_t)>& atExit,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Everything the terminal showed so far.
    const std::string& screen() const { return screen_; }

private:
    bool ReadSome(std::chrono::milliseconds timeout);

    int master_ = -1;
    int pid_ = -1;
    std::string screen_;
    std::size_t consumed_ = 0;
};

}  // namespace rz::testing
