/*
 * Turns the files an unlock made into one download: a lone file goes out under its own name,
 * anything else as a zip. The zip is the page's parts in sequence, each file's header part
 * followed by its already kept data parts, then the closing record.
 */
#include "web/Downloads.h"

#include "web/Zip.h"

namespace rz {

bool HandOutDownloads(BrowserHost& host, std::vector<DownloadedFile> files, const std::string& zipName) {
    if (files.empty()) return true;
    if (files.size() == 1 && !files.front().folder) {
        const std::string& path = files.front().path;
        // Only the last path component names the download, so "a/b.txt" downloads as "b.txt".
        const auto slash = path.find_last_of('/');
        return host.download(slash == std::string::npos ? path : path.substr(slash + 1), files.front().parts);
    }
    ZipFrame frame;
    std::vector<int> parts;
    bool kept = true;
    // A failed keep marks the zip as failed, but the loop still runs to the end.
    const auto keep = [&](const std::string& bytes) {
        const int id = host.keep(bytes.data(), bytes.size());
        if (id < 0) {
            kept = false;
        } else {
            parts.push_back(id);
        }
    };
    for (DownloadedFile& f : files) {
        keep(frame.localHeader({f.path, f.folder, f.length, f.crc32, f.times, f.mode}));
        parts.insert(parts.end(), f.parts.begin(), f.parts.end());
    }
    keep(frame.end());
    if (!kept) {
        // This also drops the files' own data parts, not just the headers.
        for (const int id : parts) host.forget(id);
        return false;
    }
    return host.download(zipName, parts);
}

}  // namespace rz
