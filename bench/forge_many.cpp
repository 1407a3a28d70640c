// Containers for bench/many, under the password "geheim" with the cheapest key derivation, so that
// what a command takes is its own and not Argon2id's:
//   bench_forge_many 2|3 COUNT intact|lost PATH   a strong container of COUNT empty folders
//                                                 (tests/fuzz/ManyEntries.h), index intact or lost
//   bench_forge_many lock FOLDER PATH             a strong container of FOLDER, as kry lock makes it
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ManyEntries.h"
#include "core/strong/StrongFormat.h"
#include "operations/Operations.h"

namespace {

// The lock's questions answered as kry lock answers them; nothing shown.
class Answering final : public rz::LockerUi {
public:
    explicit Answering(std::string container) : container_(std::move(container)) {}
    int messageBox(const std::string&, const std::string&, int) override { return rz::kResultYes; }
    std::optional<std::string> chooseContainerName(const std::string&) override { return container_; }
    std::optional<rz::Secret> askNewPassword() override { return rz::Secret("geheim"); }
    std::optional<rz::Secret> askPassword() override { return rz::Secret("geheim"); }
    std::optional<std::string> chooseDestinationFolder(const std::string&) override { return std::nullopt; }
    int askOverwrite(const std::string&) override { return rz::kResultNo; }
    void showScanNotice() override {}
    void hideScanNotice() override {}
    void showProgress() override {}
    void setProgress(int) override {}
    void hideProgress() override {}
    void letOnePendingMessageThrough(rz::PendingWindow) override {}
    void clearErrors() override { errors_ = 0; }
    void addError(const std::string& line) override {
        std::fprintf(stderr, "%s\n", line.c_str());
        ++errors_;
    }
    int errorCount() override { return errors_; }
    void showErrors() override {}
    void clearNames() override {}
    bool addName(const rz::ListedEntry&) override { return true; }
    void showNames(const rz::ContentActions&) override {}

private:
    std::string container_;
    int errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "lock") {
        rz::SetNewContainerKeyDerivation({rz::kStrongOpsMin, rz::kStrongMemMin});
        Answering ui(args[2]);
        std::vector<std::string> dateien;
        return rz::Verschlsseln1Click(ui, rz::SystemFileSystem(), args[1], dateien).status == rz::OperationStatus::Done
                   ? 0
                   : 1;
    }
    if (args.size() != 4 || (args[0] != "2" && args[0] != "3") || (args[2] != "intact" && args[2] != "lost")) {
        std::fprintf(stderr, "usage: bench_forge_many 2|3 COUNT intact|lost PATH\n"
                             "       bench_forge_many lock FOLDER PATH\n");
        return 2;
    }
    const std::uint64_t count = std::strtoull(args[1].c_str(), nullptr, 10);
    const bool index = args[2] == "intact";
    const std::string bytes = args[0] == "3" ? rz::testing::ManyFoldersV3("geheim", count, index)
                                             : rz::testing::ManyFoldersV2("geheim", count, index);
    std::FILE* out = std::fopen(args[3].c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(args[3].c_str());
        return 1;
    }
    return 0;
}
