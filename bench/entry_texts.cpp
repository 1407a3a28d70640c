// What the texts built per entry cost, in German and in English, at 60,000 entries, in memory so
// that the disk does not hide them: a lock of a tree whose every file gets its line in the error
// list (a name holding "\"), and the verify of a KRY container, which numbers every entry it reads.
// Prints the median processor time of each over --rounds runs, after one run not counted;
// bench/entry-texts runs two builds of it in turn.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "AnsweringUi.h"
#include "core/Language.h"
#include "operations/Operations.h"
#include "operations/Verify.h"
#include "platform/MemoryFileSystem.h"
#include "translations/Translations.h"

namespace {

using rz::testing::AnsweringUi;

constexpr const char* kPassword = "geheim";

// The processor time of the whole process (the operations may work on threads of their own), which
// the load of other programs on the machine moves much less than the wall time.
double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench_entry_texts: %s\n", what);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 60000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--entries") == 0) entries = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    }
    if (entries < 1 || rounds < 1) Fail("usage: bench_entry_texts [--entries N] [--rounds N]");
    rz::AddTranslations(rz::translations::Operations());

    rz::MemoryFileSystem fs;
    std::vector<std::string> refused, stored;
    if (!fs.createFolders("/Abgelehnt") || !fs.createFolders("/Daten")) Fail("no folders");
    for (int i = 0; i < entries; ++i) {
        refused.push_back("Rechnung\\" + std::to_string(i) + ".txt");
        stored.push_back(std::to_string(i) + ".txt");
        if (!fs.writeFile("/Abgelehnt/" + refused.back(), "") || !fs.writeFile("/Daten/" + stored.back(), ""))
            Fail("no files");
    }
    const rz::Secret password(kPassword);
    AnsweringUi made;
    rz::SaveItNow(made, fs, "/Daten", "/Daten.kry", password, stored);
    if (!made.errors.empty() || made.boxes.size() != 1) Fail("the container to verify was not made whole");

    // Each step in German and in English in turn, round after round, the first round not counted.
    struct Step {
        const char* name;
        std::function<bool()> run;  // false when it did not do what is timed
    };
    const Step steps[] = {
        {"lock, a line per entry",
         [&] {
             AnsweringUi ui;
             rz::SaveItNow(ui, fs, "/Abgelehnt", "/Abgelehnt.kry", password, refused);
             return ui.errors.size() == static_cast<std::size_t>(entries) + 1;
         }},
        {"verify",
         [&] {
             AnsweringUi ui;
             ui.password = kPassword;
             rz::VerifyContainer(ui, fs, "/Daten.kry");
             return ui.boxes.size() == 1 && ui.boxes[0].flags == rz::kFlagsInfo;
         }},
    };
    const rz::Language languages[] = {rz::Language::German, rz::Language::English};
    std::vector<double> times[2][2];
    for (int round = 0; round <= rounds; ++round)
        for (std::size_t step = 0; step < 2; ++step)
            for (std::size_t language = 0; language < 2; ++language) {
                rz::SetLanguage(languages[language]);
                const double start = CpuMs();
                if (!steps[step].run()) Fail(steps[step].name);
                if (round > 0) times[step][language].push_back(CpuMs() - start);
            }
    for (std::size_t language = 0; language < 2; ++language)
        for (std::size_t step = 0; step < 2; ++step)
            std::printf("%s %s: %.1f ms\n", language == 0 ? "de" : "en", steps[step].name,
                        Median(times[step][language]));
    rz::SetLanguage(rz::Language::German);
    return 0;
}
