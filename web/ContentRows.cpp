#include "web/ContentRows.h"

namespace rz {

void ContentRows::clear() {
    rows_.clear();
    folderRows_.clear();
    entries_ = 0;
}

std::size_t ContentRows::folderRow(const std::string& shown) {
    const auto [at, made] = folderRows_.try_emplace(shown, rows_.size());
    if (made) rows_.push_back({shown, true, 0, std::nullopt, {}});
    return at->second;
}

bool ContentRows::add(const ListedEntry& entry) {
    const std::string& name = entry.name;
    // The folders the entry lies in, outermost first; a leading "\" makes none, nor does a trailing
    // one. "\" is never part of another character in UTF-8.
    std::vector<std::size_t> above;
    for (std::size_t slash = name.find('\\'); slash != std::string::npos && slash > 0 && slash + 1 < name.size();
         slash = name.find('\\', slash + 1))
        above.push_back(slash + 1);
    // A folder the container keeps: the row a deeper entry may have made already, or its own.
    const std::string own = !entry.folder ? name : !name.empty() && name.back() == '\\' ? name : name + '\\';
    std::size_t rows = !entry.folder || !folderRows_.count(own) ? 1 : 0;
    for (const std::size_t length : above)
        if (!folderRows_.count(name.substr(0, length))) ++rows;
    if (static_cast<std::int64_t>(rows_.size() + rows) > rowsMax_) return false;

    const std::size_t index = entries_++;
    for (const std::size_t length : above) rows_[folderRow(name.substr(0, length))].picks.push_back(index);
    if (!entry.folder) {
        rows_.push_back({name, false, entry.length, entry.times.lastWrite, {index}});
        return true;
    }
    Row& row = rows_[folderRow(own)];
    row.lastWrite = entry.times.lastWrite;
    row.picks.push_back(index);
    return true;
}

std::vector<std::size_t> ContentRows::entries(const std::vector<std::size_t>& rows) const {
    std::vector<bool> picked(entries_, false);
    for (const std::size_t row : rows)
        if (row < rows_.size())
            for (const std::size_t entry : rows_[row].picks) picked[entry] = true;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < picked.size(); ++i)
        if (picked[i]) out.push_back(i);
    return out;
}

}  // namespace rz
