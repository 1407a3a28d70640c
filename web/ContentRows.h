// The rows of the page's content list, as the desktop program's list has them (ui/ViewFUnit): each
// folder an entry lies in gets one row, with a trailing "\", before its first entry, whether the
// container keeps the folder as an entry of its own or not; a folder the container keeps takes that
// row (a strong container writes a folder after what it holds), an empty one a row of its own. A
// folder's row picks every entry below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "operations/LockerUi.h"

namespace rz {

// The most rows the page's list holds. The page makes only the rows in view, so a row costs what the
// worker and the page keep of it, its name and numbers: some 500 bytes in the tab (bench/web list,
// Chromium: 450 MiB at its peak for 100 entries, the key derivation's memory with it, 547 MiB for
// 200,000, listed in 2.9 s). The bound is the desktop program's list's: 500,000 rows take some 250 MB
// more in the tab.
inline constexpr std::int64_t kPageRowsMax = 500'000;

class ContentRows {
public:
    explicit ContentRows(std::int64_t rowsMax = kPageRowsMax) : rowsMax_(rowsMax) {}

    struct Row {
        std::string shown;  // the name as stored, "\" between components; a folder's ends in "\"
        bool folder = false;
        std::int64_t length = 0;            // a file's
        std::optional<FileTime> lastWrite;  // a file's, or a folder's the container keeps
        std::vector<std::size_t> picks;     // the entries it takes out, in container order
    };

    void clear();
    // The next entry of the container, in the order of addName. False, and nothing added, where its
    // rows would take the list beyond the most it holds.
    bool add(const ListedEntry& entry);
    const std::vector<Row>& rows() const { return rows_; }
    // The entries these rows pick, in container order, each once; rows beyond the list pick nothing.
    std::vector<std::size_t> entries(const std::vector<std::size_t>& rows) const;

private:
    std::size_t folderRow(const std::string& shown);

    std::int64_t rowsMax_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, std::size_t> folderRows_;  // a folder's shown name, its row
    std::size_t entries_ = 0;
};

}  // namespace rz
