// The operations' texts in English, with the table of English forms the front ends add: the German
// text of each case is made as well, so that a form that fell back to German is seen.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "AnsweringUi.h"
#include "Support.h"
#include "core/Language.h"
#include "operations/Texts.h"
#include "operations/Verify.h"
#include "platform/MemoryFileSystem.h"
#include "translations/Translations.h"

namespace rz {
namespace {

// English for one test, German again at its end however it ends.
class English {
public:
    English() {
        // The comma expression makes this static's initializer call AddTranslations once per
        // process, however many tests construct an English; the bool only holds that once-only
        // initialization.
        static const bool added = (AddTranslations(translations::Operations()), true);
        (void)added;
        SetLanguage(Language::English);
    }
    // Sets German, not whatever language was current at construction, so an English nested inside
    // another would switch back to German as soon as the inner one ends.
    ~English() { SetLanguage(Language::German); }
    // Copying is deleted so that no second object's destructor can reset the language while the
    // first is still in use.
    English(const English&) = delete;
    English& operator=(const English&) = delete;
};

// The text make gives in German and in English.
struct Both {
    std::string german, english;
};
// Calls make twice, German first, then English, and returns with English still set, as the English
// guard in the calling test expects. For texts::kCaptionError wrapped as "box " + caption, the
// English half is "box Error" and the German half must differ from it.
Both InBoth(const std::function<std::string()>& make) {
    SetLanguage(Language::German);
    Both both{make(), {}};
    SetLanguage(Language::English);
    both.english = make();
    return both;
}

// Each case is checked for its exact English text and for differing from its German text. The
// second check catches a form missing from the table, since that form would fall back to German
// and both halves would match. Counts are grouped with commas: UnlockSuccessKept(1234) gives
// "1,234 files".
TEST(English, TheOperationsTextsHaveTheirEnglishForms) {
    const English english;
    struct Case {
        const char* what;
        std::function<std::string()> make;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a lock's success, KRY", [] { return std::string(texts::kLockSuccess); },
         "The files were locked into the container successfully. You still need to delete the original files so "
         "that the files exist only in the .kry file!"},
        {"a lock's success, strong", [] { return std::string(texts::kLockSuccessStrong); },
         "The files were locked into the container successfully. You still need to delete the original files so "
         "that the files exist only in the .kryx file!"},
        {"a caption", [] { return "box " + texts::kCaptionError; }, "box Error"},
        {"a line with a path", [] { return texts::LineNotOpened("/home/anna/Daten/a.txt"); },
         "File (/home/anna/Daten/a.txt) could not be opened."},
        {"a line of a folder", [] { return texts::LineMayNotBeRead("/home/anna/Daten/privat", true); },
         "Folder (/home/anna/Daten/privat) could not be opened: you are not allowed to read it."},
        {"a damaged container", [] { return texts::LineDamaged("/home/anna/Daten.kry"); },
         "File (/home/anna/Daten.kry) could not be read completely."},
        {"the overwrite question", [] { return texts::OverwriteQuestion("/home/anna/Entpackt/a.doc"); },
         "The file \"/home/anna/Entpackt/a.doc\" already exists. Do you want to replace this file?"},
        {"one file kept", [] { return texts::UnlockSuccessKept(1); },
         "The files were taken out of the container; one file was not replaced and stays as it was."},
        {"many files kept, grouped", [] { return texts::UnlockSuccessKept(1234); },
         "The files were taken out of the container; 1,234 files were not replaced and stay as they were."},
        {"a reason a container was not written", [] { return texts::ContainerNotCreated(ENOSPC); },
         "An error occurred while creating the container! There is no space left on the drive."},
        {"a reason by number", [] { return texts::WhyNotWritten(EXDEV); },
         "The system reports error " + std::to_string(EXDEV) + "."},
        {"a kind and a path", [] { return texts::LineNotRegular(texts::kDevice, "/dev/sda"); },
         "Device file (/dev/sda) was not read: only regular files are locked into a container."},
        {"a slot passed over", [] { return texts::SlotNotTried(texts::SlotDamaged(2)); },
         "Key slot 2 is damaged and was not tried: a password held only there does not open the container."},
        {"a number in a limit", [] { return std::string(texts::kLineKryEntryLimit); },
         "A *.kry container holds at most 715,827,882 bytes per file; a strong container (*.kryx) has no such "
         "limit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Both both = InBoth(c.make);
        EXPECT_EQ(both.english, c.expected);
        // Equal halves mean the English lookup returned the German text unchanged.
        EXPECT_NE(both.english, both.german);
    }
}

// Verify's box, made of several texts around numbers and a name, from the operation itself.
TEST(English, VerifySaysWhatItFoundInEnglish) {
    const English english;
    MemoryFileSystem fs;
    const std::vector<testing::RawEntry> entries = {{"a.txt", "Anna"}, {"Briefe\\b.txt", "Berta"}};
    struct Case {
        const char* what;
        std::string container;
        std::string expected;
    };
    // The second container comes from MakeContainer with a count of 3 but only the two listed
    // entries, so verification reads past its last real entry and reports "Entry 3 of 3 is
    // damaged".
    const Case cases[] = {
        {"whole", testing::MakeContainer("geheim", entries),
         "Success: The container is complete: 2 files were read without errors."},
        {"a count beyond its entries", testing::MakeContainer("geheim", entries, 3),
         "Error: File (/Daten.kry) could not be read completely. Entry 3 of 3 is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases write to the same path, each replacing the previous case's container before
        // it is verified.
        ASSERT_TRUE(fs.writeFile("/Daten.kry", c.container));
        // The lambda verifies the container once per language, each run with a fresh AnsweringUi,
        // so boxes from the German run never reach the English result. If no box is shown it
        // returns an empty string, which fails the comparison with the expected text.
        const Both both = InBoth([&] {
            rz::testing::AnsweringUi ui;
            ui.password = "geheim";
            VerifyContainer(ui, fs, "/Daten.kry");
            return ui.boxes.empty() ? std::string() : ui.boxes.back().caption + ": " + ui.boxes.back().text;
        });
        EXPECT_EQ(both.english, c.expected);
        EXPECT_NE(both.english, both.german);
    }
}

}  // namespace
}  // namespace rz
