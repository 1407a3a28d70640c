// Unlocks an arbitrary container into a destination that holds links pointing out of it, and traps
// when anything outside the destination changed. Input: as for the reader target, one byte n, n
// bytes of typed password, then the container's bytes.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "AnsweringUi.h"
#include "FuzzWork.h"
#include "TempTree.h"
#include "operations/Operations.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) { rz::fuzz::Fail("unlock", what); }

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

// work/oben/unten holds the container, a folder beside the destination and the destination Ziel;
// the two levels above it show an escape by "..", the folder beside it one through a link.
struct Work {
    rz::fuzz::WorkFolder folder{"unlock"};
    fs::path root = folder.root(), oben = root / "oben", unten = oben / "unten";
    Work() {
        fs::create_directories(unten / "draussen");
        std::ofstream(unten / "draussen" / "ziel.txt") << "original";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static Work work;
    const fs::path destination = work.unten / "Ziel";
    const fs::path container = work.unten / "c.kry";
    std::error_code ec;
    fs::remove_all(destination, ec);
    fs::create_directories(destination);
    fs::create_directory_symlink("../draussen", destination / "link");
    fs::create_symlink("../draussen/ziel.txt", destination / "datei");
    const std::size_t passwordLength = std::min<std::size_t>(data[0], size - 1);
    const std::string bytes(reinterpret_cast<const char*>(data + 1 + passwordLength), size - 1 - passwordLength);
    {
        std::ofstream out(container, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    rz::testing::AnsweringUi ui;
    ui.password.assign(reinterpret_cast<const char*>(data + 1), passwordLength);
    ui.destination = destination.string();
    ui.overwrite = rz::kResultAll;  // replace whatever is there, links included, if it were allowed
    const auto result = rz::Entschlsseln(ui, rz::SystemFileSystem(), container.string());

    if (result.status == rz::OperationStatus::Failed || result.status == rz::OperationStatus::Cancelled)
        Fail("unexpected ending");
    if (ui.progressVisible != 0) Fail("progress window left open");
    if (Entries(work.root) != std::set<std::string>{"oben"} || Entries(work.oben) != std::set<std::string>{"unten"} ||
        Entries(work.unten) != std::set<std::string>{"c.kry", "draussen", "Ziel"} ||
        Entries(work.unten / "draussen") != std::set<std::string>{"ziel.txt"})
        Fail("something was made outside the destination");
    if (rz::testing::ReadFile(work.unten / "draussen" / "ziel.txt") != "original") Fail("a file outside was changed");
    if (rz::testing::ReadFile(container) != bytes) Fail("the container was changed");
    if (!fs::is_symlink(destination / "link") || !fs::is_symlink(destination / "datei"))
        Fail("a link in the destination was replaced");
    return 0;
}
