// Locks a small tree described by the input, lists and unlocks the container, and traps unless
// everything comes back byte for byte under the same names (input format: RoundTripInput.h).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AnsweringUi.h"
#include "FuzzBackends.h"
#include "RoundTripInput.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace {

using rz::testing::BackendTree;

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
// is needed, or the other way round) is left out. The tree as made is what counts afterwards.
void MakeTree(BackendTree& tree, const std::string& source, const rz::fuzz::TreeInput& input) {
    tree.mkdir(source);
    for (const auto& item : input.items) {
        const std::string path = source + "/" + Joined(item.components, '/');
        try {
            if (item.folder) tree.mkdir(path);
            else if (tree.kind(path) != BackendTree::Kind::Folder) tree.write(path, item.content);
        } catch (const std::exception&) {
        }
    }
}

// Extraction refuses a name that starts like a drive ("C:", "a:b"); the scan finds such files all
// the same, so they are locked and listed but not extracted.
bool LooksLikeDrive(const std::string& relative) {
    const char c = relative.empty() ? '\0' : relative[0];
    return relative.size() >= 2 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && relative[1] == ':';
}

rz::FileTime LastWrite(BackendTree& tree, const std::string& relative) {
    rz::FileInfo info;
    const auto file = tree.fs().openRead(tree.path(relative));
    Check(file && file->info(info), "a file's status cannot be read");
    return info.times.lastWrite;
}

void RoundTrip(BackendTree& tree, const rz::fuzz::TreeInput& input, rz::fuzz::Outcome* outcome) {
    tree.remove("Quelle");
    tree.remove("Ziel");
    tree.remove("quelle.kry");
    const std::string source = tree.path("Quelle");
    const std::string destination = tree.path("Ziel");
    const std::string container = tree.path("quelle.kry");

    MakeTree(tree, "Quelle", input);
    const auto original = tree.files("Quelle");

    rz::testing::AnsweringUi lock;
    lock.containerName = container;
    lock.newPassword = input.password;
    std::vector<std::string> dateien;
    const auto locked = rz::Verschlsseln1Click(lock, tree.fs(), source, dateien);
    Check(locked.status == rz::OperationStatus::Done, "lock did not succeed");
    Check(lock.showed(rz::texts::kLockSuccess) && lock.errors.empty(), "lock reported a failure");
    Check(dateien.empty(), "names left in the list");

    rz::testing::AnsweringUi list;
    list.password = input.password;
    Check(rz::Inhaltanschauen(list, tree.fs(), container).status == rz::OperationStatus::Done,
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
    wrong.password = input.password;
    wrong.password[0] = static_cast<char>(wrong.password[0] ^ 1);
    Check(rz::Inhaltanschauen(wrong, tree.fs(), container).status == rz::OperationStatus::Refused &&
              wrong.showed(rz::texts::kWrongPassword) && wrong.names.empty(),
          "a wrong password was not refused");

    rz::testing::AnsweringUi unlock;
    unlock.password = input.password;
    unlock.destination = destination;
    const auto unlocked = rz::Entschlsseln(unlock, tree.fs(), container);
    Check(unlock.unexpected == 0, "an overwrite question in an empty destination");

    std::map<std::string, std::string> expected;
    std::vector<std::string> refused;
    for (const auto& [name, bytes] : original) {
        if (LooksLikeDrive(name)) refused.push_back(rz::texts::LineNotCreated(rz::JoinPath(destination, name)));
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
    Check(tree.files("Ziel") == expected, "extracted files differ from the locked ones");
    for (const auto& [name, bytes] : expected)
        Check(LastWrite(tree, "Quelle/" + name) == LastWrite(tree, "Ziel/" + name), "last write time not restored");

    // Times differ from backend to backend; what was stored and where it went may not. Every list
    // here is sorted: the order of the scan is each backend's own.
    if (!outcome) return;
    for (const auto& [name, length] : listed) outcome->push_back("listed " + name + " " + std::to_string(length));
    for (const auto& line : lines) outcome->push_back("error: " + line);
    for (const auto& [name, bytes] : expected)
        outcome->push_back("file " + name + ": " + std::to_string(bytes.size()) + " bytes, " +
                           std::to_string(std::hash<std::string>{}(bytes)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = rz::fuzz::DecodeTreeInput(data, size);
    rz::fuzz::OnEveryBackend("round trip", [&](BackendTree& tree, rz::fuzz::Outcome* outcome) {
        RoundTrip(tree, input, outcome);
    });
    return 0;
}
