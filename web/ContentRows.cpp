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

void ContentRows::add(const ListedEntry& entry) {
    const std::size_t index = entries_++;
    const std::string& name = entry.name;
    // The folders the entry lies in, outermost first; a leading "\" makes none, nor does a trailing
    // one. "\" is never part of another character in UTF-8.
    for (std::size_t slash = name.find('\\'); slash != std::string::npos && slash > 0 && slash + 1 < name.size();
         slash = name.find('\\', slash + 1))
        rows_[folderRow(name.substr(0, slash + 1))].picks.push_back(index);
    if (!entry.folder) {
        rows_.push_back({name, false, entry.length, entry.times.lastWrite, {index}});
        return;
    }
    // A folder the container keeps: the row a deeper entry may have made already, or its own.
    Row& row = rows_[folderRow(!name.empty() && name.back() == '\\' ? name : name + '\\')];
    row.lastWrite = entry.times.lastWrite;
    row.picks.push_back(index);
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
