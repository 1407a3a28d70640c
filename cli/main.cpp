// kry: lock, unlock, list and check Rerorezu containers from the command line.
#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Pipes.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "core/Language.h"
#include "core/strong/StrongContainerV3.h"
#include "core/strong/StrongRecipients.h"
#include "mount/ContentMount.h"
#include "operations/ContainerContent.h"
#include "operations/Texts.h"
#include "operations/Operations.h"
#include "operations/Verify.h"
#include "platform/FileSystem.h"
#include "translations/Translations.h"

namespace {

using namespace rz;
using namespace rz::cli;

constexpr int kExitDone = 0;
constexpr int kExitSomeFilesFailed = 1;
constexpr int kExitFailed = 2;
constexpr int kExitUsage = 64;

// Standard output is flushed and checked at the end: a help text or a list that did not reach its
// reader (a full disk, a closed pipe) is no success. Reports that and returns false.
bool OutputWritten() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    WriteAll(STDERR_FILENO,
             "kry: " + std::string(rz::translate("kry", "Die Ausgabe konnte nicht geschrieben werden.")) + "\n");
    return false;
}

int ExitStatus(OperationStatus status) {
    switch (status) {
    case OperationStatus::Done: return kExitDone;
    case OperationStatus::DoneWithErrors: return kExitSomeFilesFailed;
    case OperationStatus::Cancelled:
    case OperationStatus::Refused:
    case OperationStatus::Damaged:
    case OperationStatus::Stopped:
    case OperationStatus::Failed: break;
    }
    return kExitFailed;
}

// The operations take full paths. "." and ".." are resolved as the shell shows them, so that
// "kry lock ." offers "<folder>.kry" and not a name ending in "..kry".
std::optional<std::string> FullPath(const std::string& path) {
    std::filesystem::path full(path);
    if (full.is_relative()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (error) return std::nullopt;
        full = current / full;
    }
    return full.lexically_normal().string();
}

// kry key new: a new identity, written as age-keygen writes one, its file readable by its owner
// only; the public key on standard error.
int NewKey(const Arguments& arguments) {
    const auto identity = std::make_unique<X25519Identity>();
    if (!NewIdentity(*identity)) {
        WriteAll(STDERR_FILENO,
                 "kry: " + std::string(rz::translate("kry", "Die Zufallszahlen für den Schlüssel sind nicht zu haben.")) +
                     "\n");
        return kExitFailed;
    }
    const std::string recipient = RecipientText(identity->recipient);
    const std::time_t now = std::time(nullptr);
    char created[32] = {};
    std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    Secret text(std::string("# created: ") + created + "\n# public key: " + recipient + "\n");
    std::string secret = IdentityText(*identity);
    text.append(secret);
    text.append("\n");
    sodium_memzero(secret.data(), secret.size());
    int fd = STDOUT_FILENO;
    if (!arguments.output.empty()) {
        fd = ::open(arguments.output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const char* why = errno == EEXIST ? rz::translate("kry", "Die Schlüsseldatei \"%1\" konnte nicht angelegt "
                                                                      "werden (es gibt sie schon).")
                                              : rz::translate("kry", "Die Schlüsseldatei \"%1\" konnte nicht angelegt "
                                                                      "werden.");
            WriteAll(STDERR_FILENO, "kry: " + rz::Fill(why, {arguments.output}) + "\n");
            return kExitFailed;
        }
    }
    bool written = true;
    for (std::size_t done = 0; written && done < text.view().size();) {
        const ssize_t n = ::write(fd, text.view().data() + done, text.view().size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = written && (fd == STDOUT_FILENO || ::fsync(fd) == 0);
    if (fd != STDOUT_FILENO && ::close(fd) != 0) return kExitFailed;
    if (!written) {
        WriteAll(STDERR_FILENO,
                 "kry: " + std::string(rz::translate("kry", "Der Schlüssel konnte nicht geschrieben werden.")) + "\n");
        if (!arguments.output.empty()) ::unlink(arguments.output.c_str());
        return kExitFailed;
    }
    if (!arguments.quiet || fd != STDOUT_FILENO) WriteAll(STDERR_FILENO, "Public key: " + recipient + "\n");
    return kExitDone;
}

// A mount point that a mount process left behind when it was killed answers with ENOTCONN (the
// kernel may still give its attributes, which it keeps): it is taken away before a container is
// mounted there again.
void ClearDeadMount(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    else if (errno == ENOTCONN && IsContentMount(folder)) Unmount(folder, true);
}

// kry umount: the container's mount at folder taken away, also one whose process was killed.
int RunUmount(const Arguments& arguments, const std::string& folder) {
    if (!IsContentMount(folder)) {
        WriteAll(STDERR_FILENO, "kry: " + texts::NoContentMount(folder) + "\n");
        return kExitFailed;
    }
    std::string reason;
    switch (Unmount(folder, arguments.lazy, &reason)) {
    case Unmounted::Done: return kExitDone;
    case Unmounted::Busy:
        WriteAll(STDERR_FILENO, "kry: " + texts::MountBusy(folder) + " " +
                                    rz::translate("kry", "Mit \"kry umount -z\" wird der Ordner gleich freigegeben "
                                                         "und der Rerorezu geschlossen, sobald sie zu ist.") +
                                    "\n");
        return kExitFailed;
    case Unmounted::NotMounted:
        WriteAll(STDERR_FILENO, "kry: " + texts::NoContentMount(folder) + "\n");
        return kExitFailed;
    case Unmounted::Failed: break;
    }
    WriteAll(STDERR_FILENO, "kry: " + texts::UnmountFailed(folder, reason) + "\n");
    return kExitFailed;
}

// kry mount: the container opened (its password asked) and walked, its tree mounted at folder and
// served until it is unmounted. As sshfs does, kry goes into the background once the tree is there
// (the caller then returns with the status the mount began with), unless foreground: a child does
// the work from the start, before any thread is made, and tells the caller how the mount began.
int RunMount(const Arguments& arguments, TerminalUi& ui, FileSystem& fs, const std::string& container,
             const std::string& folder) {
    if (!FuseDeviceThere()) {
        ui.reportError(texts::kNoFuse);
        return kExitFailed;
    }
    ClearDeadMount(folder);
    if (!fs.isFolder(folder)) {
        ui.reportError(texts::MountFolderMissing(folder));
        return kExitFailed;
    }
    int told = -1;
    if (!arguments.foreground) {
        int pipe[2];
        if (::pipe(pipe) != 0) return kExitFailed;
        const pid_t child = ::fork();
        if (child < 0) return kExitFailed;
        if (child > 0) {
            ::close(pipe[1]);
            unsigned char status = kExitFailed;
            // The status byte comes once the tree is mounted; without it, the child ended first.
            if (::read(pipe[0], &status, 1) == 1) return status;
            int ended = 0;
            if (::waitpid(child, &ended, 0) == child && WIFEXITED(ended)) return WEXITSTATUS(ended);
            return kExitFailed;
        }
        ::close(pipe[0]);
        told = pipe[1];
    }
    ContentOpening opening = OpenContent(ui, fs, container, folder);
    if (!opening.content) return ExitStatus(opening.result.status);
    const int status = opening.result.status == OperationStatus::Done && ui.errorCount() == 0 ? kExitDone
                                                                                               : kExitSomeFilesFailed;
    ContentMount mount(*opening.content, container);
    if (const std::string reason = mount.mount(folder); !reason.empty()) {
        ui.reportError(texts::MountNotMade(folder, reason));
        return kExitFailed;
    }
    // Damage a read finds is said once, while the terminal is there to say it.
    opening.content->onDamage = [&] { WriteAll(STDERR_FILENO, "kry: " + texts::LineDamaged(container) + "\n"); };
    opening.content->onChanged = [&] { WriteAll(STDERR_FILENO, "kry: " + texts::ContainerChanged(container) + "\n"); };
    mount.catchSignals();
    if (told >= 0) {
        ::setsid();
        if (::chdir("/") != 0) {
        }
        const int null = ::open("/dev/null", O_RDWR);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
        if (null > STDERR_FILENO) ::close(null);
        const auto byte = static_cast<unsigned char>(status);
        if (::write(told, &byte, 1) != 1) {
        }
        ::close(told);
    }
    mount.serve();
    return status;
}

int Run(const Arguments& arguments) {
    if (arguments.command == Command::Key) return NewKey(arguments);
    TerminalUiSettings settings;
    settings.quiet = arguments.quiet;
    settings.passwordFromStdin = arguments.passwordFromStdin;
    settings.overwrite = arguments.overwrite;
    settings.longList = arguments.longList;
    settings.inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    settings.statusOnTerminal = !arguments.quiet && ::isatty(STDERR_FILENO) == 1;

    // "-" stands for standard input and output, as it is.
    const auto operand = arguments.operand == "-" ? std::optional<std::string>("-") : FullPath(arguments.operand);
    const auto output = arguments.output.empty() || arguments.output == "-" ? std::optional<std::string>(arguments.output)
                                                                            : FullPath(arguments.output);
    const auto destination = FullPath(arguments.destination.empty() ? "." : arguments.destination);
    if (!operand || !output || !destination) {
        WriteAll(STDERR_FILENO,
                 "kry: " + std::string(rz::translate("kry", "Das aktuelle Verzeichnis kann nicht ermittelt werden.")) + "\n");
        return kExitFailed;
    }
    settings.containerName = *output;
    settings.replace = arguments.replace;
    settings.strong = arguments.strong;
    settings.converting = arguments.command == Command::Convert;
    settings.changingPassword = arguments.command == Command::Passwd;
    if (arguments.level) SetNewContainerLevel(*arguments.level);

    settings.destination = *destination;
    settings.keys.recipients = arguments.recipients;
    settings.keys.recipientFiles = arguments.recipientFiles;
    settings.keys.identityFiles = arguments.identityFiles;
    settings.keys.password = arguments.withPassword;
    // Locked for recipients, a container is a strong one.
    if (!arguments.recipients.empty() || !arguments.recipientFiles.empty()) settings.strong = true;

    if (arguments.command == Command::Umount) return RunUmount(arguments, *operand);

    TerminalUi ui(settings, stdout);
    // A container into a pipe: never onto a terminal, which it would only garble, as tar and age
    // refuse; a pipe closed early ends the lock as a failed write, not by the signal.
    const bool piped = arguments.command == Command::Lock && arguments.output == "-";
    if (piped && ::isatty(STDOUT_FILENO) == 1) {
        ui.reportError(rz::translate("kry", "Der Rerorezu wird nicht auf ein Terminal geschrieben; leiten Sie die "
                                            "Ausgabe in eine Datei oder Pipe um."));
        return kExitFailed;
    }
    if (piped) std::signal(SIGPIPE, SIG_IGN);
    // Opened with identities, or locked for recipients alone, nothing needs a password.
    const bool keysOnly = (!arguments.identityFiles.empty() && arguments.command != Command::Convert) ||
                          (arguments.command == Command::Lock && settings.strong && !arguments.withPassword &&
                           (!arguments.recipients.empty() || !arguments.recipientFiles.empty()));
    if (!keysOnly && !ui.canAskPassword()) {
        // Standard input is the container: the password can come only from a terminal, or a key instead.
        ui.reportError(arguments.command != Command::Lock && IsStandardStream(*operand)
                           ? rz::translate("kry", "Kein Terminal für die Paßworteingabe; ein Rerorezu aus der "
                                                  "Standardeingabe öffnet sich ohne Terminal nur mit -i.")
                           : rz::translate("kry", "Kein Terminal für die Paßworteingabe; mit --password-stdin wird das "
                                                  "Paßwort aus der ersten Zeile der Standardeingabe gelesen."));
        return kExitFailed;
    }

    PipeFileSystem fs(SystemFileSystem());
    // Stopped by a signal, kry leaves no half-written file behind, also where a file being written
    // has to carry a hidden name.
    RemoveTemporariesOnSignals();
    // A stop at the moment a container takes its name waits until the user is told; the run then
    // ends with the status of what was done (the container is there), not by the signal.
    KeepHeldStopsForTheRun();
    OperationResult result;
    switch (arguments.command) {
    case Command::Lock: {
        std::vector<std::string> dateien;
        result = Verschlsseln1Click(ui, fs, *operand, dateien);
        break;
    }
    case Command::Unlock: {
        std::vector<std::string> names;
        for (const auto& name : arguments.names) names.push_back(UnlistedName(name));
        result = Entschlsseln(ui, fs, *operand, names);
        break;
    }
    case Command::List: result = Inhaltanschauen(ui, fs, *operand); break;
    case Command::Verify: result = VerifyContainer(ui, fs, *operand); break;
    case Command::Convert: {
        ConvertOptions options;
        options.removeOld = arguments.removeOld;
        result = ConvertContainer(ui, fs, *operand, options);
        break;
    }
    case Command::Passwd:
        if (!arguments.addRecipient.empty())
            result = ChangeContainerKeys(ui, fs, *operand, KeyChange::AddRecipient, arguments.addRecipient);
        else if (!arguments.removeRecipient.empty())
            result = ChangeContainerKeys(ui, fs, *operand, KeyChange::RemoveRecipient, arguments.removeRecipient);
        else if (arguments.removePassword)
            result = ChangeContainerKeys(ui, fs, *operand, KeyChange::RemovePassword);
        else
            result = ChangeContainerPassword(ui, fs, *operand);
        break;
    case Command::Mount: {
        const auto folder = FullPath(arguments.mountPoint);
        if (!folder) return kExitFailed;
        return RunMount(arguments, ui, fs, *operand, *folder);
    }
    case Command::Key:
    case Command::Umount:
    case Command::None: return kExitUsage;
    }
    // The error is the operation's own text; kry puts the path it is about in front, as tools do.
    if (result.status == OperationStatus::Failed)
        ui.reportError((result.escapedPath.empty() ? "" : result.escapedPath + ": ") + result.escapedError + ".");
    // A list that did not reach its reader is no success, whatever the container held.
    if (!OutputWritten()) return kExitFailed;
    return ExitStatus(result.status);
}

}  // namespace

int main(int argc, char** argv) {
    // German under a German locale, English otherwise; the operations' texts and kry's own alike.
    SetLanguage(LanguageFromEnvironment());
    AddTranslations(translations::Operations());
    AddTranslations(translations::Kry());
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseOutcome parsed = ParseArguments(args);
    if (!parsed.ok) {
        WriteAll(STDERR_FILENO, "kry: " + parsed.error + "\n" + UsageHint(parsed.arguments.command) + "\n");
        return kExitUsage;
    }
    if (parsed.arguments.help || parsed.arguments.version) {
        const std::string text = parsed.arguments.version ? VersionText() : HelpText(parsed.arguments.command);
        std::fputs(text.c_str(), stdout);
        return OutputWritten() ? kExitDone : kExitFailed;
    }
    return Run(parsed.arguments);
}
