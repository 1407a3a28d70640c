// kry speaks the language of its locale: German under a German one, English under any other,
// its own texts and the operations' alike.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "KryProcess.h"
#include "ScriptedUi.h"
#include "TempTree.h"
#include "core/Language.h"
#include "operations/Operations.h"
#include "platform/FileSystem.h"
#include "translations/Translations.h"

namespace rz::testing {
namespace {

// The text of the last message box with these flags in a ScriptedUi's log ("box CAPTION FLAGS TEXT").
std::string LastBox(const ScriptedUi& ui, int flags) {
    const std::regex box("box .*? " + std::to_string(flags) + " (.*)");
    std::string text;
    std::smatch match;
    for (const std::string& line : ui.log())
        if (std::regex_match(line, match, box)) text = match[1];
    return text;
}

// What the operations themselves tell the user in language, asked of them in this process: the last
// box of a lock and the box of a wrong password. kry passes these on, a line each.
struct OperationTexts {
    std::string lockDone;
    std::string wrongPassword;
};

OperationTexts OperationsSay(Language language, const TempTree& tree) {
    SetLanguage(language);
    const std::string container = tree.path(language == Language::German ? "hier-de.kry" : "hier-en.kry");
    OperationTexts said;
    {
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(container).answerNewPassword("geheim");
        std::vector<std::string> dateien;
        Verschlsseln1Click(ui, SystemFileSystem(), tree.path("Daten"), dateien);
        said.lockDone = LastBox(ui, kFlagsInfo);
    }
    {
        ScriptedUi ui;
        ui.answerPassword("falsch");
        Inhaltanschauen(ui, SystemFileSystem(), container);
        said.wrongPassword = LastBox(ui, kFlagsError);
    }
    SetLanguage(Language::German);
    return said;
}

// The last line of text, without its line end.
std::string LastLine(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

TEST(KryLanguage, GermanUnderAGermanLocaleEnglishUnderAnyOther) {
    AddTranslations(translations::Operations());
    TempTree tree;
    tree.write("Daten/a.txt", "hallo\n");
    const OperationTexts german = OperationsSay(Language::German, tree);
    const OperationTexts english = OperationsSay(Language::English, tree);
    for (const OperationTexts& said : {german, english})
        ASSERT_FALSE(said.lockDone.empty() || said.wrongPassword.empty()) << said.lockDone << said.wrongPassword;
    // Without them the English rows below could not tell kry's English from German.
    EXPECT_NE(english.lockDone, german.lockDone) << "operations_en.ts has no English form of: " << german.lockDone;
    EXPECT_NE(english.wrongPassword, german.wrongPassword)
        << "operations_en.ts has no English form of: " << german.wrongPassword;

    struct Case {
        std::string locale;
        std::string helpFirstLine;
        std::string usageError;  // kry lock
        std::string prompt;      // kry list on a terminal
        OperationTexts said;
    };
    const std::vector<Case> cases = {
        {"LANG=en_US.UTF-8", "Usage: kry COMMAND [OPTIONS] ...",
         "kry: FOLDER is missing.\n\"kry lock --help\" shows the help.\n", "Enter the password: ", english},
        {"LANG=C.UTF-8", "Usage: kry COMMAND [OPTIONS] ...",
         "kry: FOLDER is missing.\n\"kry lock --help\" shows the help.\n", "Enter the password: ", english},
        {"LANG=de_DE.UTF-8", "Aufruf: kry BEFEHL [OPTIONEN] ...",
         "kry: Es fehlt der ORDNER.\n\"kry lock --help\" zeigt die Hilfe.\n", "Paßwort eingeben: ", german},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::vector<std::string> env = {c.locale};

        const KryRun help = RunKry({"--help"}, "", "", env);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.substr(0, help.out.find('\n')), c.helpFirstLine);

        const KryRun usage = RunKry({"lock"}, "", "", env);
        EXPECT_EQ(usage.status, 64);
        EXPECT_EQ(usage.err, c.usageError);

        const std::string container = "Daten-" + c.locale.substr(5) + ".kry";
        const KryRun lock = RunKry({"lock", "Daten", "-o", container, "--password-stdin"}, "geheim\n", tree.path(), env);
        EXPECT_EQ(lock.status, 0) << lock.err;
        EXPECT_EQ(LastLine(lock.err), c.said.lockDone);

        KryTerminal term({"list", container}, tree.path(), false, env);
        ASSERT_TRUE(term.waitFor(c.prompt)) << term.screen();
        term.type("falsch\n");
        ASSERT_TRUE(term.waitFor("kry: " + c.said.wrongPassword + "\r\n")) << term.screen();
        EXPECT_EQ(term.finish(), 2) << term.screen();
    }
}

// The questions on a terminal take the answers the English help names, and say them when asked again.
TEST(KryLanguage, EnglishQuestionsTakeEnglishAnswers) {
    TempTree tree;
    tree.write("Daten/a.txt", "neu");
    tree.write("Daten/b.txt", "neu");
    ASSERT_EQ(RunKry({"lock", "Daten", "--password-stdin"}, "geheim\n", tree.path()).status, 0);
    tree.write("ziel/a.txt", "alt");
    tree.write("ziel/b.txt", "alt");
    KryTerminal term({"unlock", "Daten.kry", "-C", "ziel"}, tree.path(), false, {"LANG=C.UTF-8"});
    ASSERT_TRUE(term.waitFor("Enter the password: ")) << term.screen();
    term.type("geheim\n");
    ASSERT_TRUE(term.waitFor(" [y/n/a/o] ")) << term.screen();
    term.type("j\n");  // the German yes is no answer here
    ASSERT_TRUE(term.waitFor("Please type y (Yes), n (No), a (All) or o (None).")) << term.screen();
    ASSERT_TRUE(term.waitFor(" [y/n/a/o] ")) << term.screen();
    term.type("y\n");
    ASSERT_TRUE(term.waitFor(" [y/n/a/o] ")) << term.screen();
    term.type("None\n");
    EXPECT_EQ(term.finish(), 0) << term.screen();
    // Of the two existing files, the first asked about was replaced and the other kept.
    EXPECT_EQ((tree.read("ziel/a.txt") == "neu") + (tree.read("ziel/b.txt") == "neu"), 1) << term.screen();
}

}  // namespace
}  // namespace rz::testing
