// kry's help as a terminal shows it: the layout of every command's help, in German and in English,
// and "kry help BEFEHL".
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KryProcess.h"

namespace rz::testing {
namespace {

// The command words the general help lists under heading ("Befehle:"), each the first word of its
// line.
std::vector<std::string> ListedCommands(const std::string& help, const std::string& heading = "Befehle:") {
    std::vector<std::string> commands;
    std::istringstream lines(help);
    std::string line;
    bool inList = false;
    while (std::getline(lines, line)) {
        if (line == heading) {
            inList = true;
        } else if (inList && line.empty()) {
            break;
        } else if (inList) {
            std::string word;
            std::istringstream(line) >> word;
            commands.push_back(word);
        }
    }
    return commands;
}

// The column (in characters, not UTF-8 bytes) of the first character at or after byte offset from
// that is not a space, or npos.
std::size_t TextColumn(const std::string& line, std::size_t from) {
    const std::size_t at = line.find_first_not_of(' ', from);
    if (at == std::string::npos) return at;
    std::size_t column = 0;
    for (std::size_t i = 0; i < at; ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return column;
}

TEST(KryHelp, EveryOptionTextStartsInTheSameColumnInEveryHelp) {
    // The English help is laid out as the German one is: one column for both.
    struct Language {
        std::string locale;
        std::string heading;
    };
    std::map<std::string, std::string> helps;
    for (const Language& language : {Language{"LANG=de_DE.UTF-8", "Befehle:"}, Language{"LANG=C.UTF-8", "Commands:"}}) {
        const std::vector<std::string> env = {language.locale};
        const KryRun general = RunKry({"--help"}, "", "", env);
        ASSERT_EQ(general.status, 0) << general.err;
        const std::vector<std::string> commands = ListedCommands(general.out, language.heading);
        ASSERT_GE(commands.size(), 4u) << language.locale << "\n" << general.out;
        helps[language.locale + " kry --help"] = general.out;
        for (const std::string& command : commands) {
            const KryRun run = RunKry({command, "--help"}, "", "", env);
            EXPECT_EQ(run.status, 0) << command << ": " << run.err;
            helps[language.locale + " kry " + command + " --help"] = run.out;
        }
    }

    // An option line ("  -o, --output CONTAINER  Name ...") has its text after the first run of two
    // or more spaces behind the option; the lines that go on with its text are indented to the same
    // column.
    std::map<std::size_t, std::string> columns;  // column -> the first line that uses it
    for (const auto& [shown, text] : helps) {
        std::istringstream lines(text);
        std::string line;
        bool inOption = false;
        while (std::getline(lines, line)) {
            std::size_t column = std::string::npos;
            if (line.rfind("  -", 0) == 0) {
                const std::size_t gap = line.find("  ", 2);
                ASSERT_NE(gap, std::string::npos) << shown << ": no text beside \"" << line << "\"";
                column = TextColumn(line, gap);
                inOption = true;
            } else if (inOption && line.rfind("   ", 0) == 0) {
                column = TextColumn(line, 0);
            } else {
                inOption = false;
            }
            if (column != std::string::npos) columns.emplace(column, shown + ": \"" + line + "\"");
        }
    }
    ASSERT_FALSE(columns.empty());
    if (columns.size() > 1) {
        std::string found;
        for (const auto& [column, where] : columns) found += "\n  column " + std::to_string(column) + ", " + where;
        ADD_FAILURE() << "option texts start in more than one column:" << found;
    }
}

TEST(KryHelp, HelpOfACommandIsThatCommandsHelpAndTheGeneralHelpSaysSo) {
    const std::string general = RunKry({"--help"}).out;
    EXPECT_NE(general.find("\"kry help BEFEHL\""), std::string::npos) << general;
    for (const std::string& command : ListedCommands(general)) {
        const KryRun help = RunKry({"help", command});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind("Aufruf: kry " + command + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.out, RunKry({command, "--help"}).out) << command;
    }
}

}  // namespace
}  // namespace rz::testing
