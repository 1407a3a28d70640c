#include "cli/TerminalUi.h"

#include "operations/Operations.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Terminal.h"
#include "core/Language.h"

namespace rz::cli {

namespace {

constexpr int kBarWidth = 30;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochSeconds = 11'644'473'600;

void WriteErr(const std::string& text) { WriteAll(STDERR_FILENO, text); }

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The folder a new file named path is made in, when a link at path is followed; nothing when that
// cannot be told (a link that leads nowhere), which the lock then reports itself.
std::optional<std::string> FolderWrittenInto(const std::string& path, bool isLink) {
    std::string target = path;
    if (isLink) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return std::nullopt;
        target = resolved;
        std::free(resolved);
    }
    const auto slash = target.find_last_of('/');
    if (slash == std::string::npos) return std::string(".");
    return slash == 0 ? std::string("/") : target.substr(0, slash);
}

// Whether the system lets this program's user do mode (W_OK, W_OK | X_OK) with path. It decides
// as for unlock's replacing: root may write a file that has no write bit. Only a refusal counts; a
// path that cannot be looked up is left to the lock, which reports that itself.
bool MayWrite(const std::string& path, int mode) {
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return true;
    return errno != EACCES && errno != EPERM && errno != EROFS;
}

}  // namespace

namespace {

// Whether a C1 control (U+0080 to U+009F, which some terminals obey as escape sequences) starts at
// byte i of UTF-8 text.
bool C1ControlAt(const std::string& text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            out += '?';
        } else if (C1ControlAt(text, i)) {
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string ListedName(const std::string& name) {
    const auto octal = [](std::string& out, unsigned char b) {
        out += '\\';
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
    };
    std::string out;
    out.reserve(name.size());
    // Most bytes stand for themselves: they are copied a run at a time, from plain on.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 0x20 && b != 0x7F && b != kStoredSeparator && !C1ControlAt(name, i)) continue;
        out.append(name, plain, i - plain);
        plain = i + 1;
        // The container's "\" only ever separates folders. Shown as "/", no backslash is left, so
        // one in the output always begins an escape.
        if (b == kStoredSeparator) {
            out += '/';
            continue;
        }
        switch (b) {
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\v': out += "\\v"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        octal(out, b);
        // A C1 control: each of its two bytes, as tar does in a UTF-8 locale.
        if (b >= 0x20 && b != 0x7F) {
            octal(out, static_cast<unsigned char>(name[++i]));
            plain = i + 1;
        }
    }
    out.append(name, plain, std::string::npos);
    return out;
}

std::string UnlistedName(const std::string& listed) {
    static const std::string letters = "abtnvfr";
    static const std::string bytes = "\a\b\t\n\v\f\r";
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] == '\\' && i + 1 < listed.size()) {
            if (const auto k = letters.find(listed[i + 1]); k != std::string::npos) {
                out += bytes[k];
                ++i;
                continue;
            }
            if (i + 3 < listed.size() && octal(listed[i + 1]) && octal(listed[i + 2]) && octal(listed[i + 3]) &&
                listed[i + 1] <= '3') {
                out += static_cast<char>((listed[i + 1] - '0') * 64 + (listed[i + 2] - '0') * 8 + (listed[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        out += listed[i];
    }
    return out;
}

std::string LocalTimeText(FileTime time) {
    const std::time_t seconds = static_cast<std::time_t>(static_cast<std::int64_t>(time / 10'000'000) - kFileTimeEpochSeconds);
    std::tm local{};
    char text[64];
    if (!::localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "\?\?\?\?-\?\?-\?\?T\?\?:\?\?:\?\?";
    return text;
}

TerminalUi::TerminalUi(TerminalUiSettings settings, std::FILE* out)
    : settings_(std::move(settings)), out_(out),
      namesOnStatusTerminal_(settings_.statusOnTerminal && ::isatty(::fileno(out)) == 1) {}

void TerminalUi::reportError(const std::string& text) {
    ClearStatus();
    WriteErr("kry: " + Printable(text) + "\n");
    RedrawStatus();
}

int TerminalUi::messageBox(const std::string& text, const std::string& /*caption*/, int flags) {
    // The only question is the lock confirmation, and the command itself is that confirmation.
    if (flags == kFlagsQuestion) return kResultYes;
    if (flags == kFlagsError) {
        reportError(text);
    } else if (!settings_.quiet) {
        ClearStatus();
        WriteErr(Printable(text) + "\n");
        RedrawStatus();
    }
    return kResultOk;
}

std::optional<std::string> TerminalUi::chooseContainerName(const std::string& defaultName) {
    // The name offered ends in ".kry"; a strong container's in ".kryx".
    const std::string name =
        settings_.containerName.empty() ? defaultName + (settings_.strong ? "x" : "") : settings_.containerName;
    // Standard output has no folder to be written into.
    if (IsStandardStream(name)) return name;
    // A folder of that name is left to the lock, which refuses it.
    struct stat st;
    const bool taken = ::lstat(name.c_str(), &st) == 0;
    if (taken && S_ISDIR(st.st_mode)) return name;
    // The container is written in the folder of the file it replaces, which for a link at the name
    // is where the link leads. Said before the password is asked, not as a failure after it.
    if (const std::optional<std::string> folder = FolderWrittenInto(name, taken && S_ISLNK(st.st_mode));
        folder && !MayWrite(*folder, W_OK | X_OK)) {
        reportError(Fill(rz::translate("kry", "Sie dürfen nicht in den Ordner \"%1\" schreiben; der Rerorezu wird "
                                              "nicht erstellt."),
                         {*folder}));
        return std::nullopt;
    }
    if (!taken) return name;
    // As unlock does, a file this user may not write is not replaced, whatever the answer or
    // option; replacing it would also pass its mode on to the container.
    if (!MayWrite(name, W_OK)) {
        reportError(Fill(rz::translate("kry", "Die Datei \"%1\" ist schreibgeschützt; sie bleibt unverändert."), {name}));
        return std::nullopt;
    }
    // The save dialog asks before it lets an existing file be replaced; so does kry.
    if (settings_.replace) return name;
    if (!settings_.inputIsTerminal) {
        reportError(
            Fill(rz::translate("kry", "Die Datei \"%1\" existiert schon; sie bleibt unverändert (--replace ersetzt sie)."),
                 {name}));
        return std::nullopt;
    }
    const std::optional<int> answer =
        Ask(Fill(rz::translate("kry", "Die Datei \"%1\" existiert schon. Soll sie ersetzt werden?"), {name}),
            {{rz::translate("kry", "j"), rz::translate("kry", "Ja"), kResultYes},
             {rz::translate("kry", "n"), rz::translate("kry", "Nein"), kResultNo}});
    if (!answer) reportError(rz::translate("kry", "Die Eingabe ist zu Ende: die Datei bleibt unverändert."));
    if (answer != kResultYes) return std::nullopt;
    return name;
}

std::optional<int> TerminalUi::Ask(const std::string& question, const std::vector<Answer>& answers) {
    std::string letters;
    std::vector<std::string> choices;  // "j (Ja)"
    for (std::size_t i = 0; i < answers.size(); ++i) {
        letters += (i > 0 ? "/" : "") + std::string(answers[i].letter);
        choices.push_back(std::string(answers[i].letter) + " (" + answers[i].word + ")");
    }
    // The questions have two answers or four; the list is one sentence, so that English joins it its own way.
    const std::string hint =
        choices.size() == 2 ? Fill(rz::translate("kry", "Bitte %1 oder %2 eingeben."), {choices[0], choices[1]})
                            : Fill(rz::translate("kry", "Bitte %1, %2, %3 oder %4 eingeben."),
                                   {choices[0], choices[1], choices[2], choices[3]});
    ClearStatus();
    for (;;) {
        WriteErr(Printable(question) + " [" + letters + "] ");
        const std::optional<std::string> line = ReadLine(STDIN_FILENO);
        if (!line) {
            WriteErr("\n");
            return std::nullopt;
        }
        const std::string typed = Lower(*line);
        for (const Answer& answer : answers) {
            if (typed == answer.letter || typed == Lower(answer.word)) {
                RedrawStatus();
                return answer.result;
            }
        }
        WriteErr(hint + "\n");
    }
}

std::optional<Secret> TerminalUi::PasswordFromStdin() {
    bool tooLong = false;
    std::optional<Secret> line = ReadSecretLine(STDIN_FILENO, &tooLong);
    if (!line) {
        reportError(rz::translate("kry", "Die Standardeingabe enthält kein Paßwort."));
    } else if (tooLong) {
        // Cut at the limit it would be another password than the one given (a strong container
        // takes every byte); it is refused instead.
        static_assert(kMaxLineBytes == 65'536, "the message names the limit");
        reportError(rz::translate("kry", "Das Paßwort in der Standardeingabe ist länger als 65.536 Bytes."));
        return std::nullopt;
    }
    return line;
}

std::optional<Secret> TerminalUi::askNewPassword() {
    // No new password given: a password change says what became of the password.
    const auto none = [this](const char* text = nullptr) {
        if (settings_.changingPassword) reportError(text ? text : rz::translate("kry", "Das Paßwort bleibt unverändert."));
        return std::nullopt;
    };
    if (settings_.passwordFromStdin) {
        std::optional<Secret> line = PasswordFromStdin();
        if (line && line->empty()) {
            reportError(rz::translate("kry", "Sie müssen ein Paßwort eingeben."));
            return none();
        }
        if (!line) return none();
        return line;
    }
    if (!settings_.inputIsTerminal) return none();
    ClearStatus();
    // Asked until both entries agree and are not empty, as the new-password dialog does.
    for (;;) {
        const bool asNew = settings_.converting || settings_.changingPassword;
        const char* ended = rz::translate("kry", "Die Eingabe ist zu Ende: das Paßwort bleibt unverändert.");
        auto first = ReadHiddenLine(STDIN_FILENO, STDERR_FILENO,
                                    asNew ? rz::translate("kry", "Neues Paßwort eingeben: ")
                                          : rz::translate("kry", "Paßwort eingeben: "));
        if (!first) return none(ended);
        const auto second = ReadHiddenLine(STDIN_FILENO, STDERR_FILENO,
                                           asNew ? rz::translate("kry", "Neues Paßwort nochmal eingeben: ")
                                                 : rz::translate("kry", "Paßwort nochmal eingeben: "));
        if (!second) return none(ended);
        if (*first != *second) {
            WriteErr(rz::translate("kry", "Die Paßwörter müssen übereinstimmen.") + std::string("\n"));
        } else if (first->empty()) {
            WriteErr(rz::translate("kry", "Sie müssen ein Paßwort eingeben.") + std::string("\n"));
        } else {
            return first;
        }
    }
}

std::optional<Secret> TerminalUi::askPassword() {
    if (settings_.passwordFromStdin) return PasswordFromStdin();
    if (!settings_.inputIsTerminal) return std::nullopt;
    ClearStatus();
    return ReadHiddenLine(STDIN_FILENO, STDERR_FILENO,
                          settings_.converting        ? rz::translate("kry", "Paßwort des alten Rerorezues eingeben: ")
                          : settings_.changingPassword ? rz::translate("kry", "Altes Paßwort eingeben: ")
                                                       : rz::translate("kry", "Paßwort eingeben: "));
}

std::optional<std::string> TerminalUi::chooseDestinationFolder(const std::string& /*initialFolder*/) {
    return settings_.destination;
}

int TerminalUi::askOverwrite(const std::string& question) {
    switch (settings_.overwrite) {
    case OverwritePolicy::All: return kResultAll;
    case OverwritePolicy::None: return kResultNone;
    case OverwritePolicy::Ask: break;
    }
    if (!settings_.inputIsTerminal) {
        reportError(rz::translate("kry", "Kein Terminal für die Rückfrage: vorhandene Dateien bleiben unverändert "
                                         "(--overwrite=all überschreibt sie)."));
        return kResultNone;
    }
    const std::optional<int> answer = Ask(question, {{rz::translate("kry", "j"), rz::translate("kry", "Ja"), kResultYes},
                                                     {rz::translate("kry", "n"), rz::translate("kry", "Nein"), kResultNo},
                                                     {rz::translate("kry", "a"), rz::translate("kry", "Alle"), kResultAll},
                                                     {rz::translate("kry", "k"), rz::translate("kry", "Keine"),
                                                      kResultNone}});
    if (answer) return *answer;
    reportError(rz::translate("kry", "Die Eingabe ist zu Ende: vorhandene Dateien bleiben unverändert "
                                     "(--overwrite=all überschreibt sie)."));
    return kResultNone;
}

void TerminalUi::WriteStatus(const std::string& text) {
    if (!settings_.statusOnTerminal) return;
    status_ = text;
    WriteErr("\r" + text + "\x1b[K");
}

void TerminalUi::ClearStatus() {
    if (!status_.empty()) WriteErr("\r\x1b[K");
}

void TerminalUi::RedrawStatus() {
    if (!status_.empty()) WriteErr("\r" + status_ + "\x1b[K");
}

void TerminalUi::showScanNotice() { WriteStatus(rz::translate("kry", "Dateistruktur wird eingelesen...")); }

void TerminalUi::hideScanNotice() {
    ClearStatus();
    status_.clear();
}

void TerminalUi::showWaitNotice(const std::string& text) {
    // A wait can last: said also where no status line is drawn (in a script, say), as a line of its own.
    if (settings_.quiet) return;
    if (settings_.statusOnTerminal) {
        WriteStatus(Printable(text));
        return;
    }
    WriteErr(Printable(text) + "\n");
}

void TerminalUi::hideWaitNotice() {
    if (!settings_.statusOnTerminal) return;
    ClearStatus();
    status_.clear();
}

void TerminalUi::showProgress() {
    position_ = -1;
    setProgress(0);
}

void TerminalUi::setProgress(int position) {
    if (position == position_) return;
    position_ = position;
    const int filled = position * kBarWidth / 100;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", position);
    const std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] " + percent;
    const std::string label = rz::translate("kry", "Dateien werden nun verarbeitet...") + std::string(" ");
    // A line that wraps could no longer be redrawn in place: on a narrow terminal the bar stands alone.
    winsize size{};
    const bool narrow = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
                        size.ws_col <= label.size() + bar.size();
    WriteStatus(narrow ? bar : label + bar);
}

void TerminalUi::hideProgress() {
    ClearStatus();
    status_.clear();
    position_ = -1;
}

void TerminalUi::letOnePendingMessageThrough(PendingWindow /*window*/) {
    // A terminal has no window messages waiting: the status line is drawn as soon as it changes.
}

void TerminalUi::clearErrors() { errors_.clear(); }

void TerminalUi::addError(const std::string& line) { errors_.push_back(line); }

int TerminalUi::errorCount() { return static_cast<int>(errors_.size()); }

void TerminalUi::showErrors() {
    ClearStatus();
    std::string text = rz::translate("kry", "Es sind folgende Fehler aufgetreten...") + std::string("\n");
    for (const std::string& line : errors_) text += Printable(line) + "\n";
    WriteErr(text);
    RedrawStatus();
}

void TerminalUi::clearNames() {}

bool TerminalUi::addName(const ListedEntry& entry) {
    // Each name goes out as it is read, so that a container of any size is listed in the same
    // memory. Where standard output is the terminal the status line is drawn on, the line goes
    // first; the bar comes back with its next step.
    if (namesOnStatusTerminal_) {
        ClearStatus();
        status_.clear();
        position_ = -1;
    }
    // Where the container tells what each entry takes in it (compressed), that comes after the size.
    if (settings_.longList && entry.storedTold) {
        const std::string inside = entry.stored ? std::to_string(*entry.stored) : "-";
        std::fprintf(out_, "%12" PRId64 "  %12s  %s  ", entry.length, inside.c_str(),
                     LocalTimeText(entry.times.lastWrite).c_str());
    } else if (settings_.longList) {
        std::fprintf(out_, "%12" PRId64 "  %s  ", entry.length, LocalTimeText(entry.times.lastWrite).c_str());
    }
    std::fputs(ListedName(entry.name).c_str(), out_);
    std::fputc('\n', out_);
    return true;
}

void TerminalUi::showNames(const ContentActions& /*actions*/) { std::fflush(out_); }

}  // namespace rz::cli
