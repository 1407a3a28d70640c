/*
 * Turns the words after the program name into an Arguments record for one command, and supplies
 * the help, version and usage-hint texts of the command line. ParseArguments first handles the
 * forms that need no command (help, --help, -h, --version, -V), then maps the first word to a
 * Command and hands everything to a Parser. The Parser walks the arguments once, sorting each into
 * an operand, a long option or a cluster of short options. Its option handlers record values in
 * the outcome and leave the first error in a shared field, which stops the walk. Run then checks
 * the operands and the combinations of options for the command, and returns either a filled
 * outcome marked ok or a fresh one that holds only the command and the message.
 */
#include "cli/Arguments.h"

#include "core/Language.h"
#include "core/strong/StrongCompression.h"
#include "operations/Formats.h"

#include <optional>

namespace rz::cli {

namespace {

// Gives the word a user types for each command. None yields an empty string, and CommandFromWord
// never tests it, because None is not in its list.
const char* CommandWord(Command command) {
    switch (command) {
    case Command::Lock: return "lock";
    case Command::Unlock: return "unlock";
    case Command::List: return "list";
    case Command::Verify: return "verify";
    case Command::Convert: return "convert";
    case Command::Passwd: return "passwd";
    case Command::Key: return "key";
    case Command::Mount: return "mount";
    case Command::Umount: return "umount";
    case Command::None: break;
    }
    return "";
}

// Finds the command by trying each word in turn, with an exact, case-sensitive match: "Lock" is
// unknown, and any other word, the empty one included, gives nullopt.
std::optional<Command> CommandFromWord(const std::string& word) {
    for (Command c : {Command::Lock, Command::Unlock, Command::List, Command::Verify, Command::Convert, Command::Passwd,
                      Command::Key, Command::Mount, Command::Umount})
        if (word == CommandWord(c)) return c;
    return std::nullopt;
}

// Wraps a name in double quotes for messages without escaping anything, so a value that itself
// holds a quote shows it as it is.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Walks one command's arguments once. Option handlers fill out_ and, on the first problem, set
// error_. The walk checks error_ after every argument and ShortOptions checks it after every
// letter, so nothing after the first error is looked at.
class Parser {
public:
    // Only a reference to args is kept, so args must outlive the Parser; ParseArguments builds it
    // and calls Run in one expression. args[0] is the command word, which is why the walk starts
    // at 1.
    Parser(const std::vector<std::string>& args, Command command) : args_(args) { out_.arguments.command = command; }

    ParseOutcome Run() {
        bool optionsEnded = false;
        std::vector<std::string> operands;
        for (index_ = 1; index_ < args_.size() && error_.empty(); ++index_) {
            const std::string& arg = args_[index_];
            // A lone "-" (size 1) counts as an operand, which is how a container from standard
            // input arrives. After "--", every argument is an operand, even one such as "-x".
            if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
                operands.push_back(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg.compare(0, 2, "--") == 0) {
                // Long options go in without their dashes: "--output=a" arrives as "output=a".
                LongOption(arg.substr(2));
            } else {
                ShortOptions(arg);
            }
        }
        // An option error wins over everything else, even over a later --help: "kry list --strong
        // --help" fails.
        if (!error_.empty()) return Fail(error_);
        // With --help no operand is checked, so "kry lock --help" succeeds without a folder.
        // Options that the command refuses still fail before this point.
        if (out_.arguments.help) {
            out_.ok = true;
            return out_;
        }
        // lock picks the folder wording of the missing and empty operand messages below; for every
        // other command those messages speak of the container.
        const bool lock = out_.arguments.command == Command::Lock;
        // Key returns before all the checks below. Its only operand must be exactly "new", and a
        // second operand is refused. Of its options, only those the handlers allow for it are
        // recorded.
        if (command() == Command::Key) {
            if (operands.empty() || operands[0] != "new")
                return Fail(rz::translate("kry", "Mit \"kry key\" geht nur \"kry key new\"."));
            if (operands.size() > 1) return Fail(Fill(rz::translate("kry", "Zu viele Angaben: %1."), {Quoted(operands[1])}));
            out_.arguments.operand = operands[0];
            out_.ok = true;
            return out_;
        }
        // a aliases out_.arguments, so the writes made later through out_ show in it too.
        const Arguments& a = out_.arguments;
        // --password is accepted only beside at least one -r or -R value.
        if (a.withPassword && a.recipients.empty() && a.recipientFiles.empty())
            return Fail(rz::translate("kry", "Die Option \"--password\" gilt nur neben -r oder -R."));
        // Each bool counts as 0 or 1, so giving two of the three passwd changes together sums to 2
        // and fails. Giving none of them passes this check.
        if ((!a.addRecipient.empty()) + (!a.removeRecipient.empty()) + a.removePassword > 1)
            return Fail(rz::translate("kry", "Bei \"kry passwd\" geht nur eine Änderung zur Zeit."));
        // The container from standard input: its first line cannot be the password too.
        if (!operands.empty() && operands[0] == "-" && a.passwordFromStdin)
            return Fail(rz::translate("kry", "Ein Rerorezu aus der Standardeingabe geht nicht mit --password-stdin; nehmen Sie -i."));
        // Operands may be empty up to here; from this check on, operands[0] exists.
        if (operands.empty())
            return Fail(lock || command() == Command::Umount ? rz::translate("kry", "Es fehlt der ORDNER.")
                                                             : rz::translate("kry", "Es fehlt der CONTAINER."));
        // Mount takes the folder to show the tree in after the container.
        if (command() == Command::Mount) {
            // For mount the second operand is the mount point. Erasing it leaves the container
            // first, so a third operand moves up to index 1 and is refused below as one too many.
            if (operands.size() < 2) return Fail(rz::translate("kry", "Es fehlt der ORDNER."));
            if (operands[1].empty()) return Fail(rz::translate("kry", "ORDNER darf nicht leer sein."));
            out_.arguments.mountPoint = operands[1];
            operands.erase(operands.begin() + 1);
        }
        // Unlock takes the names to take out after the container.
        if (operands.size() > 1 && out_.arguments.command != Command::Unlock)
            return Fail(Fill(rz::translate("kry", "Zu viele Angaben: %1."), {Quoted(operands[1])}));
        // An empty operand, as from a quoted "", is refused rather than taken as a default or as
        // the current folder.
        if (operands[0].empty())
            return Fail(lock ? rz::translate("kry", "ORDNER darf nicht leer sein.")
                             : rz::translate("kry", "CONTAINER darf nicht leer sein."));
        // Only unlock reaches this loop with more than one operand; for every other command it
        // runs zero times. Each further operand becomes a name to take out, and an empty name is
        // refused.
        for (std::size_t i = 1; i < operands.size(); ++i) {
            if (operands[i].empty()) return Fail(rz::translate("kry", "Ein NAME darf nicht leer sein."));
            out_.arguments.names.push_back(operands[i]);
        }
        // The format follows the container's name: --strong with another name would make a KRY one.
        const std::string& output = out_.arguments.output;
        // An empty output leaves the default name and "-" names a pipe, so neither is judged by
        // its ending; only other names are tested with FormatForName.
        if (out_.arguments.strong && !output.empty() && output != "-" && FormatForName(output) != ContainerFormat::Strong)
            return Fail(rz::translate("kry", "Mit --strong muß der Name des Rerorezues auf .kryx enden."));
        // Locked for recipients, a container is a strong one.
        if ((!a.recipients.empty() || !a.recipientFiles.empty()) && !output.empty() && output != "-" &&
            FormatForName(output) != ContainerFormat::Strong)
            return Fail(rz::translate("kry", "Mit -r oder -R muß der Name des Rerorezues auf .kryx enden."));
        // Unlike the two checks above, convert makes no exception for "-": only an empty output
        // skips the test.
        if (command() == Command::Convert && !output.empty() && FormatForName(output) != ContainerFormat::Strong)
            return Fail(rz::translate("kry", "Der Name des neuen Rerorezues muß auf .kryx enden."));
        // For unlock, operands[0] is the container and the rest went into names; for every other
        // command it is the only operand left.
        out_.arguments.operand = operands[0];
        out_.ok = true;
        return out_;
    }

private:
    Command command() const { return out_.arguments.command; }

    // Starts from a fresh outcome, so nothing parsed so far reaches the caller. The command is
    // kept so that a failure can still be tied to its command, as UsageHint does.
    ParseOutcome Fail(const std::string& error) {
        ParseOutcome failed;
        failed.arguments.command = command();
        failed.error = error;
        return failed;
    }

    // Checks the current command against the commands an option belongs to. On a mismatch it
    // records an error naming the option as typed ("-o" or "--output") and the command word, and
    // returns false, so the handler stores nothing.
    bool Allowed(const std::string& shown, std::initializer_list<Command> only) {
        for (const Command c : only)
            if (command() == c) return true;
        error_ = Fill(rz::translate("kry", "Die Option %1 gibt es bei \"kry %2\" nicht."),
                      {Quoted(shown), CommandWord(command())});
        return false;
    }

    // The value of an option: attached (-oNAME, --output=NAME) or the next argument.
    std::optional<std::string> Value(const std::string& shown, std::optional<std::string> attached) {
        // Without an attached value, the next argument is taken whatever it looks like: "-o -"
        // names a pipe, and "-o --quiet" makes "--quiet" the output. Advancing index_ here makes
        // the walk in Run skip that argument.
        if (!attached) {
            if (index_ + 1 >= args_.size()) {
                error_ = Fill(rz::translate("kry", "Die Option %1 braucht einen Wert."), {Quoted(shown)});
                return std::nullopt;
            }
            attached = args_[++index_];
        }
        // An empty value is refused, whether attached or taken from the next argument: "--output="
        // and "-o ''" both fail.
        if (attached->empty()) {
            error_ = Fill(rz::translate("kry", "Der Wert der Option %1 darf nicht leer sein."), {Quoted(shown)});
            return std::nullopt;
        }
        return attached;
    }

    // Accepts exactly "all" or "none", case included. Each --overwrite writes the same field, so
    // the last one given wins.
    void Overwrite(const std::string& value) {
        if (value == "all") {
            out_.arguments.overwrite = OverwritePolicy::All;
        } else if (value == "none") {
            out_.arguments.overwrite = OverwritePolicy::None;
        } else {
            error_ = Fill(rz::translate("kry", "Die Option \"--overwrite\" kennt nur \"all\" und \"none\", nicht %1."),
                          {Quoted(value)});
        }
    }

    // Parses digits by hand, so that signs, spaces and letters are refused: any other character
    // makes the level -1, which fails the range check. Testing level > 100 before each digit stops
    // the growth early; the largest value reached is 100*10+9 = 1009, so int cannot overflow.
    // Traces: "123456" gives 1, 12, 123 and then -1; "007" gives 7. Value never passes an empty
    // string here.
    void Level(const std::string& value) {
        int level = 0;
        for (const char c : value) {
            if (c < '0' || c > '9' || level > 100) {
                level = -1;
                break;
            }
            level = level * 10 + (c - '0');
        }
        if (level < kStrongLevelMin || level > kStrongLevelMax) {
            error_ = Fill(rz::translate("kry", "Die Option \"--level\" nimmt eine Zahl von 1 bis 19, nicht %1."),
                          {Quoted(value)});
            return;
        }
        // Only a level in range is stored. --store writes 0 to the same field, so of --level and
        // --store the later one wins.
        out_.arguments.level = level;
    }

    // Splits at the first '=' only, so "--output=a=b" gives the value "a=b". Without '=', attached
    // stays empty, and Value then takes the next argument.
    void LongOption(const std::string& body) {
        const auto eq = body.find('=');
        const std::string name = body.substr(0, eq);
        std::optional<std::string> attached;
        if (eq != std::string::npos) attached = body.substr(eq + 1);
        const std::string shown = "--" + name;
        // Refuses an attached value on an option that takes none, such as "--quiet=yes", and
        // returns whether the option may be set.
        const auto noValue = [&]() {
            if (attached) error_ = Fill(rz::translate("kry", "Die Option %1 nimmt keinen Wert."), {Quoted(shown)});
            return !attached;
        };
        Arguments& a = out_.arguments;
        // help, quiet and password-stdin are accepted with every command. Every other option first
        // goes through Allowed, so a wrong command is reported before a stray value.
        if (name == "help") {
            if (noValue()) a.help = true;
        } else if (name == "quiet") {
            if (noValue()) a.quiet = true;
        } else if (name == "password-stdin") {
            if (noValue()) a.passwordFromStdin = true;
        } else if (name == "output") {
            if (Allowed(shown, {Command::Lock, Command::Convert, Command::Key}))
                if (auto v = Value(shown, attached)) a.output = *v;
        } else if (name == "replace") {
            if (Allowed(shown, {Command::Lock, Command::Convert}) && noValue()) a.replace = true;
        } else if (name == "strong") {
            if (Allowed(shown, {Command::Lock}) && noValue()) a.strong = true;
        } else if (name == "level") {
            if (Allowed(shown, {Command::Lock, Command::Convert}))
                if (auto v = Value(shown, attached)) Level(*v);
        } else if (name == "store") {
            if (Allowed(shown, {Command::Lock, Command::Convert}) && noValue()) a.level = 0;
        } else if (name == "remove-old") {
            if (Allowed(shown, {Command::Convert}) && noValue()) a.removeOld = true;
        } else if (name == "directory") {
            if (Allowed(shown, {Command::Unlock}))
                if (auto v = Value(shown, attached)) a.destination = *v;
        } else if (name == "overwrite") {
            if (Allowed(shown, {Command::Unlock}))
                if (auto v = Value(shown, attached)) Overwrite(*v);
        } else if (name == "recipient") {
            if (Allowed(shown, {Command::Lock}))
                if (auto v = Value(shown, attached)) a.recipients.push_back(*v);
        } else if (name == "recipients-file") {
            if (Allowed(shown, {Command::Lock}))
                if (auto v = Value(shown, attached)) a.recipientFiles.push_back(*v);
        } else if (name == "password") {
            if (Allowed(shown, {Command::Lock}) && noValue()) a.withPassword = true;
        } else if (name == "identity") {
            if (Allowed(shown, {Command::Unlock, Command::List, Command::Verify, Command::Convert, Command::Passwd,
                                    Command::Mount}))
                if (auto v = Value(shown, attached)) a.identityFiles.push_back(*v);
        } else if (name == "add-recipient") {
            if (Allowed(shown, {Command::Passwd}))
                if (auto v = Value(shown, attached)) a.addRecipient = *v;
        } else if (name == "remove-recipient") {
            if (Allowed(shown, {Command::Passwd}))
                if (auto v = Value(shown, attached)) a.removeRecipient = *v;
        } else if (name == "remove-password") {
            if (Allowed(shown, {Command::Passwd}) && noValue()) a.removePassword = true;
        } else if (name == "foreground") {
            if (Allowed(shown, {Command::Mount}) && noValue()) a.foreground = true;
        } else if (name == "lazy") {
            if (Allowed(shown, {Command::Umount}) && noValue()) a.lazy = true;
        } else if (name == "long") {
            if (Allowed(shown, {Command::List}) && noValue()) a.longList = true;
        } else {
            // Options are matched whole: an abbreviation such as "--out" is unknown.
            error_ = Fill(rz::translate("kry", "Unbekannte Option %1."), {Quoted(shown)});
        }
    }

    // A cluster of one-letter options such as -lq; -o and -C take the rest or the next argument.
    void ShortOptions(const std::string& arg) {
        Arguments& a = out_.arguments;
        // Each letter after the dash is an option of its own. Flags go on to the next letter,
        // while letters that take a value return, because they consume the rest of the cluster or
        // the next argument. Traces: "-lq" sets longList and quiet; "-qoout.kryx" sets quiet and
        // the output "out.kryx"; "-qo" takes the output from the next argument.
        for (std::size_t i = 1; i < arg.size() && error_.empty(); ++i) {
            const char letter = arg[i];
            const std::string shown = std::string("-") + letter;
            // rest is empty when the letter ends the argument, and that sends Value on to the next
            // argument.
            const std::optional<std::string> rest =
                i + 1 < arg.size() ? std::optional<std::string>(arg.substr(i + 1)) : std::nullopt;
            switch (letter) {
            // -h and -q, like their long forms, go with every command.
            case 'h': a.help = true; break;
            case 'q': a.quiet = true; break;
            case 'l':
                if (Allowed(shown, {Command::List})) a.longList = true;
                break;
            case 'r':
                if (Allowed(shown, {Command::Lock}))
                    if (auto v = Value(shown, rest)) a.recipients.push_back(*v);
                return;
            case 'R':
                if (Allowed(shown, {Command::Lock}))
                    if (auto v = Value(shown, rest)) a.recipientFiles.push_back(*v);
                return;
            case 'i':
                if (Allowed(shown, {Command::Unlock, Command::List, Command::Verify, Command::Convert, Command::Passwd,
                                        Command::Mount}))
                    if (auto v = Value(shown, rest)) a.identityFiles.push_back(*v);
                return;
            case 'f':
                if (Allowed(shown, {Command::Mount})) a.foreground = true;
                break;
            case 'z':
                if (Allowed(shown, {Command::Umount})) a.lazy = true;
                break;
            case 'o':
                if (Allowed(shown, {Command::Lock, Command::Convert, Command::Key}))
                    if (auto v = Value(shown, rest)) a.output = *v;
                return;
            case 'C':
                if (Allowed(shown, {Command::Unlock}))
                    if (auto v = Value(shown, rest)) a.destination = *v;
                return;
            // An unknown letter ends the cluster, and the error it sets also stops the walk in
            // Run.
            default: error_ = Fill(rz::translate("kry", "Unbekannte Option %1."), {Quoted(shown)}); return;
            }
        }
    }

    // A reference to the caller's vector, not a copy.
    const std::vector<std::string>& args_;
    // Shared by the loop in Run and by Value, which moves it past a value it consumes.
    std::size_t index_ = 1;
    // Collects everything the options and operands set; it is returned as it is only on success.
    ParseOutcome out_;
    // Holds the first error only. Handlers set it, and the walk stops as soon as it is no longer
    // empty.
    std::string error_;
};

}  // namespace

// args holds the words after the program name, with the command word first.
ParseOutcome ParseArguments(const std::vector<std::string>& args) {
    ParseOutcome outcome;
    if (args.empty()) {
        outcome.error = rz::translate("kry", "Es fehlt der Befehl.");
        return outcome;
    }
    // The help forms succeed at once without looking any further: "kry --help lock" shows the
    // general help, while "kry help lock" shows the help of lock.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        outcome.ok = true;
        outcome.arguments.help = true;
        // "kry help lock" shows the help of lock.
        if (args[0] == "help" && args.size() > 1) {
            // An unknown word after help leaves the command None, which gives the general help.
            if (auto c = CommandFromWord(args[1])) outcome.arguments.command = *c;
        }
        return outcome;
    }
    // As with --help, what follows is not looked at: the answer is the same whatever it is.
    if (args[0] == "--version" || args[0] == "-V") {
        outcome.ok = true;
        outcome.arguments.version = true;
        return outcome;
    }
    const auto command = CommandFromWord(args[0]);
    // A first word that starts with '-' gets a message saying the command comes before the
    // options, for example "kry -q lock"; any other unknown word is named in the message.
    if (!command) {
        outcome.error =
            args[0].compare(0, 1, "-") == 0
                ? rz::translate("kry", "Vor den Optionen steht der Befehl (lock, unlock, list, verify, convert, passwd, key, mount oder umount).")
                : Fill(rz::translate("kry", "Unbekannter Befehl %1."), {Quoted(args[0])});
        return outcome;
    }
    return Parser(args, *command).Run();
}

// Builds one command's help from translated pieces: its own text, then the shared blocks of
// options (keysLock for lock, identity for the commands that accept -i, keysPasswd for passwd,
// common), then the return codes and an example. None falls through to the general help.
std::string HelpText(Command command) {
    // Every option's text starts in one column, a command's own options and these alike.
    const std::string common = rz::translate(
        "kry",
        "  --password-stdin        das Paßwort aus der ersten Zeile der Standardeingabe lesen\n"
        "                          (sonst wird es am Terminal ohne Anzeige abgefragt)\n"
        "  -q, --quiet             keine Fortschrittsanzeige und keine Erfolgsmeldung\n"
        "  -h, --help              diese Hilfe\n");
    // Appended to the help of every command and to the general help.
    const std::string status = rz::translate(
        "kry",
        "\nRückgabewert: 0 fertig; 1 fertig, aber einzelne Dateien sind fehlgeschlagen;\n"
        "2 abgelehnt, abgebrochen oder fehlgeschlagen; 64 Fehler im Aufruf.\n");
    // The options of keys instead of passwords.
    const std::string keysLock = rz::translate(
        "kry",
        "  -r, --recipient E       für den öffentlichen Schlüssel E (age1..., von age-keygen oder\n"
        "                          kry key new) verschlüsseln statt mit einem Paßwort; mehrmals\n"
        "                          möglich. Der Rerorezu wird stark verschlüsselt (.kryx).\n"
        "  -R DATEI                die Empfänger aus DATEI, einer je Zeile (# für Kommentare);\n"
        "                          ausgeschrieben --recipients-file DATEI\n"
        "  --password              mit -r oder -R: dazu ein Paßwort\n"
        "  -o -                    den Rerorezu in eine Pipe schreiben (nie auf ein Terminal)\n");
    // Shared by unlock, list, verify, convert, passwd and mount, the same commands that accept -i
    // and --identity.
    const std::string identity = rz::translate(
        "kry",
        "  -i, --identity DATEI    mit dem geheimen Schlüssel aus DATEI öffnen (von age-keygen oder\n"
        "                          kry key new; mehrmals möglich); dann wird kein Paßwort gefragt.\n"
        "                          CONTAINER - liest den Rerorezu aus der Standardeingabe.\n");
    const std::string keysPasswd = rz::translate(
        "kry",
        "  --add-recipient E       der Empfänger E (age1...) öffnet den Rerorezu danach auch\n"
        "  --remove-recipient E    E öffnet ihn danach nicht mehr\n"
        "  --remove-password       das Paßwort entfernen; es bleibt nie ein Rerorezu zurück, den\n"
        "                          kein Schlüssel und kein Paßwort öffnet\n");
    switch (command) {
    case Command::Lock:
        return rz::translate(
                   "kry",
                   "Aufruf: kry lock ORDNER [-o CONTAINER] [--strong] [--level N | --store] [--replace]\n"
                   "       [--password-stdin] [-q]\n"
                   "\n"
                   "Schließt ORDNER und alle Unterverzeichnisse in einen Rerorezu ein. Das Paßwort wird\n"
                   "zweimal abgefragt. Die Original-Dateien bleiben, wo sie sind. Der Rerorezu bekommt\n"
                   "seinen Namen erst, wenn er vollständig auf der Platte steht; bis dahin, und wenn\n"
                   "kry scheitert oder abgebrochen wird, bleibt eine vorhandene Datei dieses Namens,\n"
                   "wie sie war.\n"
                   "\n"
                   "  -o, --output CONTAINER  Name der .kry-Datei; ohne diese Option ORDNER.kry neben\n"
                   "                          dem Ordner (alles.kry für das Wurzelverzeichnis). Ein Name\n"
                   "                          auf .kryx ergibt einen stark verschlüsselten Rerorezu.\n"
                   "  --strong                stark verschlüsselt (Argon2id, XChaCha20-Poly1305): nur mit\n"
                   "                          dem Paßwort lesbar, jede Änderung wird erkannt; ohne -o heißt\n"
                   "                          er ORDNER.kryx. Ein .kry-Rerorezu verbirgt nichts vor dem,\n"
                   "                          der die Datei hat.\n"
                   "  --level N               einen .kryx-Rerorezu mit zstd-Stufe N (1 bis 19) komprimieren;\n"
                   "                          ohne diese Option Stufe 3 (schnell). Was sich nicht\n"
                   "                          komprimieren läßt, wird unverändert gespeichert.\n"
                   "  --store                 einen .kryx-Rerorezu nicht komprimieren: seine Größe verrät\n"
                   "                          dann nur die Größen der Dateien, nicht, wie gut sie sich\n"
                   "                          komprimieren lassen\n"
                   "  --replace               eine vorhandene Datei dieses Namens ohne Rückfrage ersetzen;\n"
                   "                          sonst wird am Terminal gefragt, und ohne Terminal bleibt\n"
                   "                          sie unverändert (Rückgabewert 2). Eine schreibgeschützte\n"
                   "                          Datei wird nie ersetzt.\n") +
               keysLock + common + status + "\n" +
               rz::translate("kry", "Beispiel: kry lock ~/Briefe -o /mnt/stick/briefe.kry") + "\n";
    case Command::Unlock:
        return rz::translate(
                   "kry",
                   "Aufruf: kry unlock CONTAINER [NAME...] [-C ZIEL] [--overwrite=all|none] [--password-stdin] [-q]\n"
                   "\n"
                   "Holt alle Dateien aus dem Rerorezu CONTAINER nach ZIEL und stellt ihre Zeiten wieder her;\n"
                   "mit NAME nur diese Dateien und alles in diesen Ordnern, die Namen so geschrieben, wie\n"
                   "kry list sie zeigt. Eine Datei erscheint erst unter ihrem Namen, wenn sie vollständig\n"
                   "geschrieben ist; eine Datei, die sie ersetzt, bleibt bis dahin unverändert.\n"
                   "\n"
                   "  -C, --directory ZIEL    Zielverzeichnis (Standard: das aktuelle Verzeichnis); es wird\n"
                   "                          angelegt, wenn es fehlt.\n"
                   "  --overwrite=all         vorhandene Dateien ohne Rückfrage überschreiben\n"
                   "  --overwrite=none        vorhandene Dateien ohne Rückfrage stehen lassen\n") +
               identity + common +
               rz::translate("kry",
                             "\nOhne --overwrite wird vor jeder vorhandenen Datei am Terminal gefragt: j = Ja,\n"
                             "n = Nein, a = Alle (auch alle weiteren überschreiben), k = Keine (keine weitere\n"
                             "überschreiben). Ohne Terminal bleiben vorhandene Dateien unverändert.\n") +
               status + "\n" + rz::translate("kry", "Beispiel: kry unlock briefe.kry -C ~/Briefe-zurück") + "\n";
    case Command::List:
        return rz::translate(
                   "kry",
                   "Aufruf: kry list [-l] CONTAINER [--password-stdin]\n"
                   "\n"
                   "Zeigt die Namen der Dateien im Rerorezu, einen je Zeile, in der gespeicherten Reihenfolge\n"
                   "(ein .kryx-Rerorezu der Version 3 hält Dateien gleichen Namens beieinander),\n"
                   "mit \"/\" zwischen den Ordnern. Steuerzeichen in Namen zeigt kry wie tar als \\n, \\t, \\r,\n"
                   "\\a, \\b, \\v, \\f, sonst mit drei Oktalziffern je Byte (\\033); ein \\ beginnt immer eine\n"
                   "solche Angabe.\n"
                   "\n"
                   "  -l, --long              dazu die Größe in Bytes, bei einem .kryx-Rerorezu auch, wie\n"
                   "                          viel er davon (komprimiert) belegt, und die letzte Änderung\n"
                   "                          (Ortszeit)\n") +
               identity + common + status + "\n" + rz::translate("kry", "Beispiel: kry list -l briefe.kry") + "\n";
    // Verify, like passwd, adds a blank line before the identity block, because its own text ends
    // without one.
    case Command::Verify:
        return std::string(rz::translate("kry",
                             "Aufruf: kry verify CONTAINER [--password-stdin] [-q]\n"
                             "\n"
                             "Prüft das Paßwort und liest jeden Eintrag des Rerorezues vollständig, ohne etwas zu\n"
                             "schreiben. Meldet den ersten beschädigten Eintrag; Rückgabewert 2, wenn der\n"
                             "Rerorezu nicht vollständig ist.\n")) +
               "\n" + identity + common + status + "\n" + rz::translate("kry", "Beispiel: kry verify briefe.kry") + "\n";
    case Command::Convert:
        return rz::translate(
                   "kry",
                   "Aufruf: kry convert CONTAINER [-o NEU.kryx] [--level N | --store] [--remove-old] [--replace]\n"
                   "       [--password-stdin] [-q]\n"
                   "\n"
                   "Macht aus dem Rerorezu CONTAINER einen stark verschlüsselten (.kryx), ohne eine seiner\n"
                   "Dateien irgendwo unverschlüsselt zu schreiben: jeder Eintrag wird gelesen und sogleich in\n"
                   "den neuen Rerorezu geschrieben, mit Namen und Zeiten, wie sie gespeichert sind. Gefragt\n"
                   "wird zuerst das Paßwort des alten Rerorezues, dann zweimal das des neuen (es darf dasselbe\n"
                   "sein); mit --password-stdin steht das alte in der ersten Zeile, das neue in der zweiten.\n"
                   "Der neue Rerorezu bekommt seinen Namen erst, wenn er vollständig auf der Platte steht.\n"
                   "Was im alten nicht mehr lesbar ist, wird gemeldet; das Übrige wird übernommen.\n"
                   "\n"
                   "  -o, --output NEU.kryx   Name des neuen Rerorezues; ohne diese Option CONTAINER mit\n"
                   "                          .kryx statt .kry\n"
                   "  --level N, --store      wie bei kry lock\n"
                   "  --remove-old            den alten Rerorezu löschen, sobald der neue auf der Platte\n"
                   "                          steht, zurückgelesen ist und jedes Byte des alten enthält;\n"
                   "                          konnte etwas nicht übernommen werden, bleibt der alte.\n"
                   "  --replace               eine vorhandene Datei des neuen Namens ohne Rückfrage ersetzen\n") +
               identity + common + status + "\n" + rz::translate("kry", "Beispiel: kry convert briefe.kry --remove-old") + "\n";
    case Command::Passwd:
        return std::string(rz::translate(
                   "kry",
                   "Aufruf: kry passwd CONTAINER.kryx [--password-stdin] [-q]\n"
                   "\n"
                   "Ändert das Paßwort eines stark verschlüsselten Rerorezues. Gefragt wird zuerst das alte\n"
                   "Paßwort, dann zweimal das neue; mit --password-stdin steht das alte in der ersten Zeile,\n"
                   "das neue in der zweiten. Geschrieben werden nur wenige hundert Bytes am Anfang der\n"
                   "Datei, der Inhalt bleibt, wie er ist. Wird kry dabei unterbrochen, öffnet das alte oder\n"
                   "das neue Paßwort den Rerorezu. Eine Kopie von vor der Änderung öffnet weiterhin das\n"
                   "alte Paßwort. Was geschrieben wird, wird von der Platte zurückgelesen und geprüft; gibt\n"
                   "sie es anders zurück, meldet kry, welches Paßwort den Rerorezu jetzt öffnet\n"
                   "(Rückgabewert 2). Ändert ein anderes Programm ihn gerade, wartet kry darauf. Ein\n"
                   "schreibgeschützter Rerorezu wird nicht geändert.\n")) +
               "\n" + keysPasswd + identity + common + status + "\n" + rz::translate("kry", "Beispiel: kry passwd briefe.kryx") + "\n";
    // Key's help carries no option blocks at all, only its own text and the return codes.
    case Command::Key:
        return std::string(rz::translate(
                   "kry",
                   "Aufruf: kry key new [-o DATEI]\n"
                   "\n"
                   "Erzeugt einen Schlüssel, wie age-keygen es tut: den geheimen (AGE-SECRET-KEY-1...) in\n"
                   "DATEI (nur für Sie lesbar; ohne -o auf die Standardausgabe), den öffentlichen (age1...)\n"
                   "als \"Public key: ...\" auf der Fehlerausgabe. Eine vorhandene DATEI wird nicht ersetzt.\n")) +
               status;
    case Command::Mount:
        return std::string(rz::translate("kry", "Aufruf: kry mount CONTAINER ORDNER [-f] [--password-stdin] [-q]\n"
               "\n"
               "Öffnet den Rerorezu CONTAINER, ohne ihn auszupacken: ORDNER zeigt seine Ordner und\n"
               "Dateien mit Größen, Zeiten und Zugriffsrechten, wie kry unlock sie herausholen würde,\n"
               "und jedes Programm kann sie dort lesen. Gelesen, entschlüsselt und entpackt wird nur,\n"
               "was ein Programm liest; nichts davon wird auf eine Platte geschrieben. Der Ordner ist\n"
               "schreibgeschützt und nur für den Benutzer sichtbar, der ihn geöffnet hat. Ein Name, den\n"
               "kry unlock nicht anlegen würde, wird nicht gezeigt und gemeldet. Ist ein Teil des\n"
               "Rerorezues beschädigt, scheitert nur das Lesen der Dateien darin (Ein-/Ausgabefehler).\n"
               "Nach der Paßwortabfrage läuft kry im Hintergrund weiter, bis der Rerorezu mit\n"
               "kry umount ORDNER (oder fusermount3 -u ORDNER) geschlossen wird.\n"
               "\n"
               "  -f, --foreground        im Vordergrund bleiben; Strg+C schließt den Rerorezu\n")) +
               identity + common + status + "\n" + rz::translate("kry", "Beispiel: kry mount briefe.kryx ~/Briefe-offen") + "\n";
    // Umount lists -q and -h in its own text in place of the common block, which would also offer
    // --password-stdin.
    case Command::Umount:
        return std::string(rz::translate("kry", "Aufruf: kry umount ORDNER [-z] [-q]\n"
               "\n"
               "Schließt den in ORDNER geöffneten Rerorezu (kry mount), auch einen, dessen Prozeß\n"
               "beendet wurde, ohne ihn zu schließen. Ist noch eine Datei daraus in einem Programm\n"
               "offen, bleibt er geöffnet, und kry sagt es (Rückgabewert 2).\n"
               "\n"
               "  -z, --lazy              ORDNER sofort freigeben und den Rerorezu schließen, sobald\n"
               "                          die letzte Datei daraus geschlossen ist\n"
               "  -q, --quiet             keine Erfolgsmeldung\n"
               "  -h, --help              diese Hilfe\n")) +
               status + "\n" + rz::translate("kry", "Beispiel: kry umount ~/Briefe-offen") + "\n";
    case Command::None: break;
    }
    // The general help, used for None: the list of commands, the common options, the version
    // option and the return codes.
    return rz::translate(
               "kry",
               "Aufruf: kry BEFEHL [OPTIONEN] ...\n"
               "       kry help [BEFEHL]\n"
               "       kry --help | --version\n"
               "\n"
               "Schließt Verzeichnisse in Rerorezu-Dateien (*.kry, stark verschlüsselt *.kryx) ein, holt\n"
               "sie wieder heraus und zeigt ihren Inhalt.\n"
               "\n"
               "Ein .kry-Rerorezu schützt seinen Inhalt nur vor einem flüchtigen Blick, nicht vor jemandem,\n"
               "der die Datei hat und das Format kennt: das Paßwort steht in umkehrbarer Form in der Datei,\n"
               "Namen und Größen sind ohne Paßwort lesbar, es gibt keine Prüfsumme, und er bleibt unter\n"
               "2 GiB. Ein .kryx-Rerorezu (lock --strong) ist verschlüsselt und authentisiert (Argon2id,\n"
               "XChaCha20-Poly1305): Namen, Größen und Inhalt sind nur mit dem Paßwort lesbar, und jede\n"
               "Änderung wird erkannt; er ist komprimiert (zstd), behält alle Ordner mit ihren Zeiten\n"
               "und die Zugriffsrechte, sein Paßwort läßt sich ändern (passwd), und er hat keine\n"
               "Größengrenze.\n"
               "\n"
               "Befehle:\n"
               "  lock ORDNER [-o CONTAINER]   ORDNER mit allen Unterverzeichnissen einschließen\n"
               "  unlock CONTAINER [-C ZIEL]   alle Dateien nach ZIEL holen\n"
               "  list [-l] CONTAINER          die gespeicherten Namen zeigen\n"
               "  verify CONTAINER             den Rerorezu vollständig lesen und prüfen\n"
               "  convert CONTAINER            einen stark verschlüsselten Rerorezu (.kryx) daraus machen\n"
               "  passwd CONTAINER.kryx        das Paßwort eines .kryx-Rerorezues ändern\n"
               "  mount CONTAINER ORDNER       den Rerorezu in ORDNER öffnen, ohne ihn auszupacken\n"
               "  umount ORDNER                den in ORDNER geöffneten Rerorezu schließen\n"
               "\n"
               "Optionen aller Befehle:\n") +
           common +
           rz::translate("kry",
                         "\n"
                         "Statt eines Befehls:\n"
                         "  -V, --version           Version und Lizenz von kry zeigen\n"
                         "\n"
                         "\"kry help BEFEHL\" oder \"kry BEFEHL --help\" zeigt die Hilfe eines Befehls. Das Paßwort\n"
                         "wird nie aus der Befehlszeile oder der Umgebung gelesen.\n") +
           status;
}

// RZ_VERSION is joined to the literals around it at compile time, so it must expand to a string
// literal. Only the licence lines go through translation.
std::string VersionText() {
    return std::string("kry " RZ_VERSION "\n"
                       "Copyright (c) 2026 ROZIRED\n") +
           rz::translate("kry",
                         "Lizenz: MIT <https://opensource.org/licenses/MIT>\n"
                         "Dies ist freie Software: Sie dürfen sie verändern und weitergeben.\n"
                         "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n");
}

// Points to the general help when no command is known, and otherwise to that command's help.
// Because Fail keeps the command in a failed outcome, a parse error can still point to the right
// help here.
std::string UsageHint(Command command) {
    if (command == Command::None) return rz::translate("kry", "\"kry --help\" zeigt die Hilfe.");
    return Fill(rz::translate("kry", "\"kry %1 --help\" zeigt die Hilfe."), {CommandWord(command)});
}

}  // namespace rz::cli
