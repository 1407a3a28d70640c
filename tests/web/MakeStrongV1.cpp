// Locks a folder's files into a strong container of the format's first version, which kry no longer
// writes but every reader still opens: a sample for the web page's tests.
//   web_make_strong_v1 FOLDER CONTAINER PASSWORD
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/strong/StrongContainerV1.h"
#include "core/strong/StrongFormat.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: web_make_strong_v1 FOLDER CONTAINER PASSWORD\n");
        return 64;
    }
    const std::string folder = argv[1];
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    rz::FileSystem& fs = rz::SystemFileSystem();
    auto container = fs.createReplacement(argv[2]);
    if (!container) return 2;
    rz::StrongWriterOptions options;
    options.keyDerivation = rz::NewContainerKeyDerivation();
    rz::StrongContainerWriter writer(fs, *container, options);
    if (!writer.WriteContainerHeader(argv[3])) return 2;
    for (const auto& name : names)
        if (writer.WriteEntry(folder, name) != rz::EntryOutcome::EntryWritten) return 2;
    return writer.Finish() && container->commit() ? 0 : 2;
}
