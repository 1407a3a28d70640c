// TViewForm: the names a container holds, from which the user takes out what they pick or makes a
// strong container of an old one.
#pragma once

#include <QHash>
#include <QListWidget>
#include <QString>
#include <cstdint>
#include <vector>

#include "ui/Controls.h"

namespace rz::ui {

// The most rows the list holds: a row takes about 450 bytes (bench_view_rows: 446 to 455 bytes per
// row for 100,000 to 1,000,000 rows, each kind of icon made once), and the listing keeps each name once
// more for taking out what is picked, about 60 bytes. So the list of a container at the limit takes
// about 250 MiB and, on the development machine, 4 to 5 s to fill.
inline constexpr std::int64_t kViewRowsMax = 500'000;

class TViewForm : public TForm {
    Q_OBJECT
public:
    // rowsMax: the most rows the list holds; below kViewRowsMax only for tests.
    explicit TViewForm(QWidget* parent = nullptr, std::int64_t rowsMax = kViewRowsMax);

    // Which actions the list offers this time; a button not offered is hidden. Converting (a KRY
    // container) and changing the password (a strong one) are never offered together and share
    // their place.
    void offer(bool extract, bool convert, bool changePassword = false);
    // The rows the user has selected, top to bottom.
    std::vector<std::size_t> selectedRows() const;

    // Empties the list.
    void clearEntries();
    // Adds the next entry of the container (name as stored, "\" between components), after a row
    // for each folder above it that has none yet. A folder is shown as one, with a trailing "\";
    // an empty folder the container keeps takes its row. False, and nothing added, where its rows
    // would take the list beyond the most it holds.
    bool addEntry(const QString& name, bool folder);
    // The entries the selected rows pick, in container order: an entry's own row, or the row of a
    // folder it lies in.
    std::vector<std::size_t> selectedEntries() const;

    QListWidget* ListBox1;
    TBitBtn* ExtractBtn;
    TBitBtn* ConvertBtn;
    TBitBtn* PasswordBtn;
    TBitBtn* BitBtn1;

private:
    void updateButtons();
    std::int64_t rowsMax_;
    bool extractOffered_ = false;
    // For each row, the entries it picks: its own, or those below its folder.
    std::vector<std::vector<std::size_t>> picks_;
    // The folders shown so far, each with its row.
    QHash<QString, int> folderRows_;
    std::size_t entries_ = 0;
};

extern TViewForm* ViewForm;

}  // namespace rz::ui
