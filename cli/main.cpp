// kry: lock, unlock, list and check Rerorezu containers from the command line.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "core/Language.h"
#include "core/strong/StrongContainerV3.h"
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

int Run(const Arguments& arguments) {
    TerminalUiSettings settings;
    settings.quiet = arguments.quiet;
    settings.passwordFromStdin = arguments.passwordFromStdin;
    settings.overwrite = arguments.overwrite;
    settings.longList = arguments.longList;
    settings.inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
    settings.statusOnTerminal = !arguments.quiet && ::isatty(STDERR_FILENO) == 1;

    const auto operand = FullPath(arguments.operand);
    const auto output = arguments.output.empty() ? std::optional<std::string>("") : FullPath(arguments.output);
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

    TerminalUi ui(settings, stdout);
    if (!ui.canAskPassword()) {
        ui.reportError(rz::translate("kry", "Kein Terminal für die Paßworteingabe; mit --password-stdin wird das Paßwort "
                                            "aus der ersten Zeile der Standardeingabe gelesen."));
        return kExitFailed;
    }

    FileSystem& fs = SystemFileSystem();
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
    case Command::Passwd: result = ChangeContainerPassword(ui, fs, *operand); break;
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
