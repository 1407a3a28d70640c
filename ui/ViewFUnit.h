// TViewForm: the names a container holds, from which the user takes out what they pick or makes a
// strong container of an old one.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "ui/Controls.h"

namespace rz::ui {

// The most rows the list holds. A row takes about 190 bytes on screen with a name of 45 characters
// (bench_view_rows: 194 and 192 bytes per row for 100,000 and 500,000 rows), and the listing keeps
// each name once more for taking out what is picked, about 60 bytes; so the list of a container at
// the limit takes some 120 MiB.
inline constexpr std::int64_t kViewRowsMax = 500'000;

// The rows of the content list, packed: every name in one buffer, a folder's text the beginning of
// the name that made its row. Rows come in container order and are shown, once arranged, in the
// order of a file manager: each folder before what it holds, within a folder the folders before the
// files, names compared as a file manager compares them (case aside, numbers by their value). A
// filter shows only the rows whose name holds a text. Every row of a kind shows the one icon the
// model was given: the style makes each kind once, not once per row.
class TContentRows final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    explicit TContentRows(QObject* parent = nullptr);

    // The icons of files and folders.
    void setIcons(const QIcon& file, const QIcon& folder);

    // Empties the rows and gives back the memory they took.
    void clear();
    // How many rows adding the entry would make: its own (unless a folder that has its row) and one
    // for each folder above it that has none yet.
    std::int64_t rowsFor(const QString& name, bool folder) const;
    // Adds the next entry (see TViewForm::addEntry); its rows are shown once arranged.
    void add(const QString& name, bool folder);
    // Puts the rows added since last time in their order and shows them; the filter stays.
    void arrange();
    // Rows made so far, shown or not.
    std::int64_t rowsMade() const { return static_cast<std::int64_t>(rows_.size()); }
    std::size_t entries() const { return entries_; }

    // Shows only the rows whose own name holds text (case aside), or whose whole name does where text
    // holds a "\" or "/"; an empty text shows every row.
    void setFilter(const QString& text);
    const QString& filter() const { return filter_; }

    // The entries the shown rows pick, in container order: an entry's own row, or the row of a
    // folder it lies in.
    std::vector<std::size_t> entriesPicked(const std::vector<int>& shownRows) const;
    // Where the row shown at shown stands among all arranged rows, and back: -1 where it is not shown.
    std::uint32_t position(int shown) const;
    int shownAt(std::uint32_t position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        qsizetype from = 0;          // where its name begins in text_
        std::uint32_t length = 0;    // its name's length; a folder's ends in "\"
        std::uint32_t entry = kNone;  // the entry it is; none for a folder only entries lie in
        std::uint32_t parent = kNone;  // the row of the folder it lies in
        std::uint32_t end = 0;       // once arranged, the row after the last one it picks
        bool folder = false;
    };
    // Folder rows by name, found in text_ through the rows: no name is kept twice.
    struct FolderHash {
        using is_transparent = void;
        const TContentRows* rows;
        std::size_t operator()(QStringView name) const { return qHash(name); }
        std::size_t operator()(std::uint32_t row) const { return qHash(rows->name(row)); }
    };
    struct FolderEqual {
        using is_transparent = void;
        const TContentRows* rows;
        QStringView view(QStringView name) const { return name; }
        QStringView view(std::uint32_t row) const { return rows->name(row); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const { return view(a) == view(b); }
    };

    QStringView name(std::uint32_t row) const {
        return QStringView(text_).mid(rows_[row].from, rows_[row].length);
    }
    // The name below the folder it lies in, a folder's without its "\".
    QStringView ownName(std::uint32_t row) const;
    bool matches(std::uint32_t row) const;
    void applyFilter();

    QString text_;
    std::vector<Row> rows_;
    std::unordered_set<std::uint32_t, FolderHash, FolderEqual> folders_;
    std::size_t entries_ = 0;
    // Rows up to here are arranged and shown.
    std::size_t arranged_ = 0;
    // The rows in their order.
    std::vector<std::uint32_t> order_;
    QString filter_;
    bool filtered_ = false;
    // Where filtered, the positions in order_ of the rows shown.
    std::vector<std::uint32_t> shown_;
    QIcon fileIcon_;
    QIcon folderIcon_;
};

class TViewForm : public TForm {
    Q_OBJECT
public:
    // rowsMax: the most rows the list holds; below kViewRowsMax only for tests.
    explicit TViewForm(QWidget* parent = nullptr, std::int64_t rowsMax = kViewRowsMax);

    // Which actions the list offers this time; a button not offered is hidden. Converting (a KRY
    // container) and changing the password (a strong one) are never offered together and share
    // their place.
    void offer(bool extract, bool convert, bool changePassword = false, bool open = false);
    // Says who can open the container, under the list, in the operations' words: its passwords and
    // how many recipients' keys. Shown only for a container that keys open; hidden for one of
    // passwords alone.
    void tellKeys(int passwords, int recipients);
    // Whether OpenBtn says "Schließen": the container is open in a folder.
    void showOpened(bool opened);
    // Asked before the list closes (any way it closes): false keeps it open.
    std::function<bool()> closing;
    // The rows the user has selected among those shown, top to bottom.
    std::vector<std::size_t> selectedRows() const;

    // Empties the list and its filter, and gives back what its rows took.
    void clearEntries();
    // Adds the next entry of the container (name as stored, "\" between components), with a row for
    // each folder above it that has none yet. A folder is shown as one, with a trailing "\"; an
    // empty folder the container keeps takes its row. False, and nothing added, where its rows
    // would take the list beyond the most it holds. The rows are shown in their order once the
    // list is shown (or arrange() is called).
    bool addEntry(const QString& name, bool folder);
    // Shows the entries added so far in their order (see TContentRows).
    void arrange();
    // The entries the selected rows among those shown pick, in container order: an entry's own row,
    // or the row of a folder it lies in.
    std::vector<std::size_t> selectedEntries() const;

    TContentRows* Rows;
    QLabel* FilterLabel;
    QLineEdit* FilterEdit;
    QLabel* CountLabel;
    QTreeView* ListBox1;
    QLabel* KeysLabel;
    TBitBtn* ExtractBtn;
    TBitBtn* ConvertBtn;
    TBitBtn* PasswordBtn;
    TBitBtn* OpenBtn;
    TBitBtn* BitBtn1;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateButtons();
    void updateCount();
    std::int64_t rowsMax_;
    bool extractOffered_ = false;
};

extern TViewForm* ViewForm;

}  // namespace rz::ui
