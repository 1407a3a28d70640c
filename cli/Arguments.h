// The command line of kry: commands, options, help texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rz::cli {

enum class Command { None, Lock, Unlock, List, Verify, Convert, Passwd, Key, Mount, Umount };

// How the overwrite questions of unlock are answered.
enum class OverwritePolicy { Ask, All, None };

struct Arguments {
    Command command = Command::None;
    bool help = false;               // --help: show the help of command (or the general one) and stop
    bool version = false;            // --version as the first argument: show version and licence and stop
    std::string operand;             // FOLDER for lock and umount, CONTAINER otherwise
    std::string mountPoint;          // mount: the folder the container's tree is shown in
    bool foreground = false;         // mount -f: stay in the foreground until unmounted
    bool lazy = false;               // umount -z: unmount once no file of it is open any more
    std::string output;              // lock and convert -o; empty: the name the operation offers
    bool replace = false;            // lock and convert --replace: an existing file of that name is replaced unasked
    bool removeOld = false;          // convert --remove-old
    bool strong = false;             // lock --strong: a strong container (.kryx)
    std::optional<int> level;        // lock and convert --level N (1 to 19), or 0 for --store: a strong container's compression
    std::string destination;         // unlock -C; empty: the current directory
    std::vector<std::string> names;  // unlock NAME...: only these entries (as kry list shows them)
    bool longList = false;           // list -l
    bool quiet = false;              // -q
    bool passwordFromStdin = false;  // --password-stdin
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    // Keys instead of or beside a password.
    std::vector<std::string> recipients;      // lock -r age1…
    std::vector<std::string> recipientFiles;  // lock -R FILE
    bool withPassword = false;                // lock --password: a password beside the recipients
    std::vector<std::string> identityFiles;   // -i FILE: opened with these, no password asked
    std::string addRecipient;                 // passwd --add-recipient
    std::string removeRecipient;              // passwd --remove-recipient
    bool removePassword = false;              // passwd --remove-password
};

struct ParseOutcome {
    bool ok = false;
    Arguments arguments;
    std::string error;  // for a usage error: what was wrong, in the language chosen
};

// Parses argv[1..]. Options may stand before or after the operand; "--" ends them.
ParseOutcome ParseArguments(const std::vector<std::string>& args);

// The help of one command, or the general help for Command::None.
std::string HelpText(Command command);

// What --version shows: the program and its version on the first line, then the licence.
std::string VersionText();

// The short reminder printed after a usage error.
std::string UsageHint(Command command);

}  // namespace rz::cli
