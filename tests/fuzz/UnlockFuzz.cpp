// Unlocks an arbitrary container into a destination that holds links pointing out of it, and traps
// when anything outside the destination changed. Input: as for the reader target, one byte n, n
// bytes of typed password, then the container's bytes.
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "AnsweringUi.h"
#include "FuzzBackends.h"
#include "core/strong/StrongContainerV1.h"
#include "operations/Operations.h"
#include "platform/MemoryFile.h"

namespace {

using rz::testing::BackendTree;

[[noreturn]] void Fail(const char* what) { rz::fuzz::Fail("unlock", what); }

// Whether a strong container asks for a costly key: a header may ask for seconds of work per input,
// which would only slow the search down.
bool CostlyKey(const std::string& bytes) {
    rz::MemoryFile file(bytes);
    rz::StrongContainerReader reader(file);
    if (reader.CheckContainerHeader() != rz::StrongContainerReader::Header::Found) return false;
    const rz::KeyDerivation& cost = reader.keyDerivation();
    return cost.opsLimit > 2 || cost.memLimit > 64 * 1024;
}

// The tree holds oben/unten with the container c.kry, a folder draussen beside the destination and
// the destination Ziel; the two levels above it show an escape by "..", the folder beside it one
// through a link.
void Unlock(BackendTree& tree, const std::string& password, const std::string& bytes, rz::fuzz::Outcome* outcome) {
    tree.remove("oben");
    tree.write("oben/unten/draussen/ziel.txt", "original");
    tree.mkdir("oben/unten/Ziel");
    tree.link("oben/unten/Ziel/link", "../draussen");
    tree.link("oben/unten/Ziel/datei", "../draussen/ziel.txt");
    tree.write("oben/unten/c.kry", bytes);

    rz::testing::AnsweringUi ui;
    ui.password = password;
    ui.destination = tree.path("oben/unten/Ziel");
    ui.overwrite = rz::kResultAll;  // replace whatever is there, links included, if it were allowed
    const auto result = rz::Entschlsseln(ui, tree.fs(), tree.path("oben/unten/c.kry"));

    if (result.status == rz::OperationStatus::Failed || result.status == rz::OperationStatus::Cancelled)
        Fail("unexpected ending");
    if (ui.progressVisible != 0) Fail("progress window left open");
    if (tree.names() != std::set<std::string>{"oben"} || tree.names("oben") != std::set<std::string>{"unten"} ||
        tree.names("oben/unten") != std::set<std::string>{"c.kry", "draussen", "Ziel"} ||
        tree.names("oben/unten/draussen") != std::set<std::string>{"ziel.txt"})
        Fail("something was made outside the destination");
    if (tree.read("oben/unten/draussen/ziel.txt") != "original") Fail("a file outside was changed");
    if (tree.read("oben/unten/c.kry") != bytes) Fail("the container was changed");
    if (tree.linkTarget("oben/unten/Ziel/link") != "../draussen" ||
        tree.linkTarget("oben/unten/Ziel/datei") != "../draussen/ziel.txt")
        Fail("a link in the destination was replaced");

    if (!outcome) return;
    outcome->push_back("status " + std::to_string(static_cast<int>(result.status)));
    for (const auto& box : ui.boxes) outcome->push_back("box: " + box.text);
    for (const auto& line : ui.errors) outcome->push_back("error: " + line);
    for (const auto& [name, content] : tree.files("oben/unten/Ziel"))
        outcome->push_back("file " + name + ": " + std::to_string(content.size()) + " bytes, " +
                           std::to_string(std::hash<std::string>{}(content)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t passwordLength = std::min<std::size_t>(data[0], size - 1);
    const std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
    const std::string bytes(reinterpret_cast<const char*>(data + 1 + passwordLength), size - 1 - passwordLength);
    if (CostlyKey(bytes)) return 0;
    rz::fuzz::OnEveryBackend("unlock", [&](BackendTree& tree, rz::fuzz::Outcome* outcome) {
        Unlock(tree, password, bytes, outcome);
    });
    return 0;
}
