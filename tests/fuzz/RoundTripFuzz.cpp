// Locks a small tree described by the input, lists and unlocks the container, and traps unless
// everything comes back byte for byte under the same names (input format: RoundTripInput.h).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "AnsweringUi.h"
#include "FuzzWork.h"
#include "RoundTripInput.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) { rz::fuzz::Fail("round trip", what); }

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

std::string Joined(const std::vector<std::string>& components, char separator) {
    std::string path;
    for (const auto& c : components) path += (path.empty() ? "" : std::string(1, separator)) + c;
    return path;
}

// Writes the items below source; an item that clashes with an earlier one (a file where a folder
// is needed, or the other way round) is left out. The tree on disk is what counts afterwards.
void MakeTree(const fs::path& source, const rz::fuzz::TreeInput& tree) {
    std::error_code ec;
    fs::create_directories(source, ec);
    for (const auto& item : tree.items) {
        const fs::path path = source / Joined(item.components, '/');
        if (item.folder) {
            fs::create_directories(path, ec);
            continue;
        }
        fs::create_directories(path.parent_path(), ec);
        if (fs::is_directory(path, ec)) continue;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(item.content.data(), static_cast<std::streamsize>(item.content.size()));
    }
}

// Extraction refuses a name that starts like a drive ("C:", "a:b"); the scan finds such files all
// the same, so they are locked and listed but not extracted.
bool LooksLikeDrive(const std::string& relative) {
    const char c = relative.empty() ? '\0' : relative[0];
    return relative.size() >= 2 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && relative[1] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const rz::fuzz::WorkFolder work("roundtrip");
    const fs::path source = work.root() / "Quelle";
    const fs::path destination = work.root() / "Ziel";
    const std::string container = (work.root() / "quelle.kry").string();
    std::error_code ec;
    fs::remove_all(source, ec);
    fs::remove_all(destination, ec);
    fs::remove(container, ec);

    const auto tree = rz::fuzz::DecodeTreeInput(data, size);
    MakeTree(source, tree);
    const auto original = rz::testing::ReadTree(source);

    rz::testing::AnsweringUi lock;
    lock.containerName = container;
    lock.newPassword = tree.password;
    std::vector<std::string> dateien;
    const auto locked = rz::Verschlsseln1Click(lock, rz::SystemFileSystem(), source.string(), dateien);
    Check(locked.status == rz::OperationStatus::Done, "lock did not succeed");
    Check(lock.showed(rz::texts::kLockSuccess) && lock.errors.empty(), "lock reported a failure");
    Check(dateien.empty(), "names left in the list");

    rz::testing::AnsweringUi list;
    list.password = tree.password;
    Check(rz::Inhaltanschauen(list, rz::SystemFileSystem(), container).status == rz::OperationStatus::Done,
          "listing did not succeed");
    std::vector<std::pair<std::string, std::int64_t>> listed, expectedNames;
    for (const auto& entry : list.names) listed.emplace_back(entry.name, entry.length);
    for (const auto& [name, bytes] : original) {
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        expectedNames.emplace_back(stored, static_cast<std::int64_t>(bytes.size()));
    }
    std::sort(listed.begin(), listed.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    Check(listed == expectedNames, "listed names differ from the locked files");

    // One changed byte within the part of the password that takes effect is refused.
    rz::testing::AnsweringUi wrong;
    wrong.password = tree.password;
    wrong.password[0] = static_cast<char>(wrong.password[0] ^ 1);
    Check(rz::Inhaltanschauen(wrong, rz::SystemFileSystem(), container).status == rz::OperationStatus::Refused &&
              wrong.showed(rz::texts::kWrongPassword) && wrong.names.empty(),
          "a wrong password was not refused");

    rz::testing::AnsweringUi unlock;
    unlock.password = tree.password;
    unlock.destination = destination.string();
    const auto unlocked = rz::Entschlsseln(unlock, rz::SystemFileSystem(), container);
    Check(unlock.unexpected == 0, "an overwrite question in an empty destination");

    std::map<std::string, std::string> expected;
    std::vector<std::string> refused;
    for (const auto& [name, bytes] : original) {
        if (LooksLikeDrive(name)) refused.push_back(rz::texts::LineNotCreated((destination / name).string()));
        else expected[name] = bytes;
    }
    auto lines = unlock.errors;  // in container order, which is the scan's
    std::sort(lines.begin(), lines.end());
    std::sort(refused.begin(), refused.end());
    if (lines != refused) {
        for (const auto& line : lines) std::fprintf(stderr, "reported: %s\n", line.c_str());
        for (const auto& line : refused) std::fprintf(stderr, "expected: %s\n", line.c_str());
        Fail("unlock reported other lines than the refused names");
    }
    Check(unlocked.status == (refused.empty() ? rz::OperationStatus::Done : rz::OperationStatus::DoneWithErrors),
          "unlock ended otherwise than expected");
    Check(unlock.showed(rz::texts::kUnlockSuccess) == refused.empty(), "success box does not match the outcome");
    fs::create_directories(destination, ec);
    Check(rz::testing::ReadTree(destination) == expected, "extracted files differ from the locked ones");
    // The container keeps times in 100-nanosecond steps.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    auto ticks = [&](const fs::path& path) {
        return std::chrono::floor<Ticks>(fs::last_write_time(path, ec).time_since_epoch()).count();
    };
    for (const auto& [name, bytes] : expected)
        Check(ticks(source / name) == ticks(destination / name), "last write time not restored");
    return 0;
}
