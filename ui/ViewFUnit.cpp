#include "ui/ViewFUnit.h"

#include "operations/Texts.h"

#include <QCollator>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace rz::ui {

TViewForm* ViewForm = nullptr;

// The rows --------------------------------------------------------------------------------------

namespace {

// Calls folder(prefix) for each folder the name (as stored, a folder's with its trailing "\") lies
// in, outermost first, each prefix with its trailing "\".
template <typename Folder>
void ForEachFolderAbove(QStringView name, Folder&& folder) {
    for (qsizetype slash = name.indexOf(u'\\'); slash > 0 && slash + 1 < name.size();
         slash = name.indexOf(u'\\', slash + 1))
        folder(name.left(slash + 1));
}

// A folder's name as a row shows it: with its trailing "\".
QString FolderName(const QString& name) { return name.endsWith(u'\\') ? name : name + u'\\'; }

}  // namespace

TContentRows::TContentRows(QObject* parent)
    : QAbstractListModel(parent), folders_(0, FolderHash{this}, FolderEqual{this}) {}

void TContentRows::setIcons(const QIcon& file, const QIcon& folder) {
    fileIcon_ = file;
    folderIcon_ = folder;
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void TContentRows::clear() {
    beginResetModel();
    // Swapped with empty ones: clear() would keep the capacity.
    text_ = QString();
    std::vector<Row>().swap(rows_);
    decltype(folders_)(0, FolderHash{this}, FolderEqual{this}).swap(folders_);
    std::vector<std::uint32_t>().swap(order_);
    std::vector<std::uint32_t>().swap(shown_);
    entries_ = 0;
    arranged_ = 0;
    filter_.clear();
    filtered_ = false;
    endResetModel();
}

std::int64_t TContentRows::rowsFor(const QString& name, bool folder) const {
    const QString own = folder ? FolderName(name) : name;
    std::int64_t rows = 0;
    ForEachFolderAbove(own, [&](QStringView above) { rows += folders_.find(above) == folders_.end() ? 1 : 0; });
    if (!folder) return rows + 1;
    const auto row = folders_.find(QStringView(own));
    return rows + (row == folders_.end() || rows_[*row].entry != kNone ? 1 : 0);
}

void TContentRows::add(const QString& name, bool folder) {
    const qsizetype from = text_.size();
    text_.append(name);
    if (folder && !name.endsWith(u'\\')) text_.append(u'\\');
    const auto length = static_cast<std::uint32_t>(text_.size() - from);
    const auto entry = static_cast<std::uint32_t>(entries_++);
    const auto makeRow = [&](std::uint32_t rowLength, std::uint32_t rowEntry, std::uint32_t parent, bool isFolder) {
        rows_.push_back({from, rowLength, rowEntry, parent, 0, isFolder});
        return static_cast<std::uint32_t>(rows_.size() - 1);
    };
    // The folders above take their names from this one's beginning.
    std::uint32_t parent = kNone;
    ForEachFolderAbove(QStringView(text_).mid(from, length), [&](QStringView above) {
        const auto row = folders_.find(above);
        if (row != folders_.end()) {
            parent = *row;
            return;
        }
        parent = makeRow(static_cast<std::uint32_t>(above.size()), kNone, parent, true);
        folders_.insert(parent);
    });
    if (!folder) {
        makeRow(length, entry, parent, false);
        return;
    }
    // An empty folder the container keeps takes the row a deeper entry may have made already; a
    // second entry of its name gets a row of its own.
    const auto row = folders_.find(QStringView(text_).mid(from, length));
    if (row != folders_.end() && rows_[*row].entry == kNone)
        rows_[*row].entry = entry;
    else if (row == folders_.end())
        folders_.insert(makeRow(length, entry, parent, true));
    else
        makeRow(length, entry, parent, true);
}

QStringView TContentRows::ownName(std::uint32_t row) const {
    QStringView whole = name(row);
    if (rows_[row].folder) whole.chop(1);
    const std::uint32_t parent = rows_[row].parent;
    return parent == kNone ? whole : whole.mid(rows_[parent].length);
}

void TContentRows::arrange() {
    if (arranged_ == rows_.size()) return;
    beginResetModel();
    const auto count = static_cast<std::uint32_t>(rows_.size());
    // A file manager's order.
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each folder's rows together, the folders first, then the files, each by name; equal names in
    // container order.
    std::vector<std::uint32_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), 0u);
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Row& ra = rows_[a];
        const Row& rb = rows_[b];
        if (ra.parent != rb.parent) return ra.parent < rb.parent;
        if (ra.folder != rb.folder) return ra.folder;
        const int order = collator.compare(ownName(a), ownName(b));
        return order != 0 ? order < 0 : a < b;
    });
    // Where in sorted each folder's rows begin and end; the top level's under count.
    std::vector<std::uint32_t> first(count + 1, 0);
    std::vector<std::uint32_t> last(count + 1, 0);
    for (std::uint32_t i = 0; i < count;) {
        const std::uint32_t parent = rows_[sorted[i]].parent;
        const std::uint32_t group = parent == kNone ? count : parent;
        first[group] = i;
        while (i < count && rows_[sorted[i]].parent == parent) ++i;
        last[group] = i;
    }
    // Each folder followed by what it holds, depth first.
    std::vector<std::uint32_t>().swap(order_);
    order_.reserve(count);
    struct Open {
        std::uint32_t next, end, folder;
    };
    std::vector<Open> open{{first[count], last[count], kNone}};
    while (!open.empty()) {
        if (open.back().next == open.back().end) {
            if (open.back().folder != kNone) rows_[open.back().folder].end = static_cast<std::uint32_t>(order_.size());
            open.pop_back();
            continue;
        }
        const std::uint32_t row = sorted[open.back().next++];
        order_.push_back(row);
        rows_[row].end = static_cast<std::uint32_t>(order_.size());
        if (rows_[row].folder && first[row] < last[row]) open.push_back({first[row], last[row], row});
    }
    arranged_ = rows_.size();
    applyFilter();
    endResetModel();
}

bool TContentRows::matches(std::uint32_t row) const {
    if (filter_.contains(u'\\')) return name(row).contains(filter_, Qt::CaseInsensitive);
    return ownName(row).contains(filter_, Qt::CaseInsensitive);
}

void TContentRows::applyFilter() {
    filtered_ = !filter_.isEmpty();
    std::vector<std::uint32_t>().swap(shown_);
    if (!filtered_) return;
    for (std::uint32_t at = 0; at < order_.size(); ++at)
        if (matches(order_[at])) shown_.push_back(at);
}

void TContentRows::setFilter(const QString& text) {
    // The names keep "\" between components; a "/" typed means the same.
    QString filter = text;
    filter.replace(u'/', u'\\');
    if (filter == filter_) return;
    beginResetModel();
    filter_ = filter;
    applyFilter();
    endResetModel();
}

std::uint32_t TContentRows::position(int shown) const {
    return filtered_ ? shown_[static_cast<std::size_t>(shown)] : static_cast<std::uint32_t>(shown);
}

int TContentRows::shownAt(std::uint32_t position) const {
    if (!filtered_) return position < order_.size() ? static_cast<int>(position) : -1;
    const auto found = std::lower_bound(shown_.begin(), shown_.end(), position);
    return found != shown_.end() && *found == position ? static_cast<int>(found - shown_.begin()) : -1;
}

std::vector<std::size_t> TContentRows::entriesPicked(const std::vector<int>& shownRows) const {
    std::vector<bool> picked(entries_, false);
    // A folder picks the rows that follow it up to its end; a row within one already picked adds
    // nothing.
    std::vector<std::uint32_t> positions;
    for (const int shown : shownRows)
        if (shown >= 0 && shown < rowCount()) positions.push_back(position(shown));
    std::sort(positions.begin(), positions.end());
    std::uint32_t covered = 0;
    for (const std::uint32_t at : positions) {
        const std::uint32_t end = rows_[order_[at]].end;
        for (std::uint32_t p = std::max(at, covered); p < end; ++p)
            if (const std::uint32_t entry = rows_[order_[p]].entry; entry != kNone) picked[entry] = true;
        covered = std::max(covered, end);
    }
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < picked.size(); ++i)
        if (picked[i]) entries.push_back(i);
    return entries;
}

int TContentRows::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(filtered_ ? shown_.size() : order_.size());
}

QVariant TContentRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const std::uint32_t row = order_[position(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return name(row).toString();
    case Qt::DecorationRole:
        return rows_[row].folder ? folderIcon_ : fileIcon_;
    default:
        return {};
    }
}

// The window ------------------------------------------------------------------------------------

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kButtonHeight = 25;

}  // namespace

TViewForm::TViewForm(QWidget* parent, std::int64_t rowsMax) : TForm(parent), rowsMax_(rowsMax) {
    setObjectName("ViewForm");
    setWindowTitle(tr("Inhalt des Rerorezues"));
    // A list of thousands of names is read better large: the window may be resized, and maximized.
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    Rows = new TContentRows(this);

    FilterLabel = new QLabel(tr("&Suchen:"), this);
    FilterLabel->setObjectName("FilterLabel");
    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName("FilterEdit");
    FilterEdit->setPlaceholderText(tr("Teil eines Namens"));
    FilterEdit->setToolTip(tr("Zeigt nur die Namen, die den Text enthalten; mit \"\\\" oder \"/\" darin den ganzen Pfad."));
    FilterEdit->setClearButtonEnabled(true);
    FilterLabel->setBuddy(FilterEdit);
    CountLabel = new QLabel(this);
    CountLabel->setObjectName("CountLabel");

    ListBox1 = new QTreeView(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setModel(Rows);
    ListBox1->setHeaderHidden(true);
    ListBox1->setRootIsDecorated(false);
    ListBox1->setItemsExpandable(false);
    // Every row as high as the first: the list lays out tens of thousands of rows without asking
    // each one.
    ListBox1->setUniformRowHeights(true);
    ListBox1->setAllColumnsShowFocus(true);
    // A path too long for the width keeps its beginning and its file name; the whole one shows on
    // hover.
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    ListBox1->header()->setStretchLastSection(true);
    // Shift and Ctrl pick several names, Ctrl+A all of them, as in a file manager.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    KeysLabel = new QLabel(this);
    KeysLabel->setObjectName("KeysLabel");
    KeysLabel->setWordWrap(true);
    KeysLabel->setContentsMargins(kMargin, 0, kMargin, 0);
    KeysLabel->hide();

    ExtractBtn = new TBitBtn(tr("&Auswahl entschlüsseln..."), this);
    ExtractBtn->setObjectName("ExtractBtn");
    ExtractBtn->setGlyph("tab-unlock.svg");
    ExtractBtn->setToolTip(tr("Holt die markierten Dateien in ein Verzeichnis Ihrer Wahl."));

    ConvertBtn = new TBitBtn(tr("In starken Rerorezu &umwandeln..."), this);
    ConvertBtn->setObjectName("ConvertBtn");
    ConvertBtn->setGlyph("tab-lock.svg");
    ConvertBtn->setToolTip(tr("Schreibt alle Dateien in einen neuen, verschlüsselten Rerorezu (*.kryx); "
                              "der alte bleibt, wie er ist."));

    PasswordBtn = new TBitBtn(tr("&Paßwort ändern..."), this);
    PasswordBtn->setObjectName("PasswordBtn");
    PasswordBtn->setGlyph("tab-lock.svg");
    PasswordBtn->setToolTip(tr("Gibt dem Rerorezu ein neues Paßwort; nur der Schlüssel wird neu geschrieben, "
                               "die Dateien bleiben, wie sie sind."));

    OpenBtn = new TBitBtn(QString(), this);
    OpenBtn->setObjectName("OpenBtn");
    OpenBtn->setGlyph("glyph-content.svg");
    showOpened(false);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    addButton(BitBtn1);

    // The buttons as wide as their texts need, at least as wide as designed; converting and
    // changing the password share their place, as only one of them is offered.
    const auto designed = [](TBitBtn* button, int width) {
        button->setMinimumSize(std::max(width, button->sizeHint().width()), kButtonHeight);
    };
    designed(ExtractBtn, 150);
    designed(ConvertBtn, 200);
    designed(PasswordBtn, 150);
    // As wide as the wider of its two texts: it does not change its size when it turns.
    OpenBtn->setMinimumSize(std::max({90, OpenBtn->fontMetrics().horizontalAdvance(tr("Ö&ffnen")),
                                      OpenBtn->fontMetrics().horizontalAdvance(tr("Sch&ließen"))}) +
                                OpenBtn->sizeHint().width() - OpenBtn->fontMetrics().horizontalAdvance(OpenBtn->text()),
                            kButtonHeight);
    designed(BitBtn1, 75);
    auto* search = new QHBoxLayout;
    search->setContentsMargins(kMargin, kMargin, kMargin, 0);
    search->setSpacing(kGap);
    search->addWidget(FilterLabel);
    search->addWidget(FilterEdit, 1);
    search->addWidget(CountLabel);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kMargin, 0, kMargin, kMargin);
    buttons->setSpacing(kGap);
    buttons->addWidget(ExtractBtn);
    buttons->addWidget(ConvertBtn);
    buttons->addWidget(PasswordBtn);
    buttons->addWidget(OpenBtn);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kGap);
    rows->addLayout(search);
    rows->addWidget(ListBox1, 1);
    rows->addWidget(KeysLabel);
    rows->addLayout(buttons);
    // Twice the designed list's rows, and room for the widest row of buttons.
    setMinimumSize(485, 292);
    resize(620, 460);

    Rows->setIcons(style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DirIcon));
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TViewForm::updateButtons);
    connect(Rows, &QAbstractItemModel::modelReset, this, [this] {
        updateButtons();
        updateCount();
    });
    connect(FilterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The rows picked stay picked where they stay shown.
        std::vector<std::uint32_t> picked;
        for (const std::size_t shown : selectedRows()) picked.push_back(Rows->position(static_cast<int>(shown)));
        Rows->setFilter(text);
        QItemSelection selection;
        int from = -1, to = -1;
        const auto flush = [&] {
            if (from >= 0) selection.select(Rows->index(from), Rows->index(to));
        };
        for (const std::uint32_t at : picked) {
            const int shown = Rows->shownAt(at);
            if (shown < 0) continue;
            if (shown != to + 1 || from < 0) {
                flush();
                from = shown;
            }
            to = shown;
        }
        flush();
        ListBox1->selectionModel()->select(selection, QItemSelectionModel::Select);
    });

    setTabOrder(FilterEdit, ListBox1);
    setTabOrder(ListBox1, ExtractBtn);
    setTabOrder(ExtractBtn, ConvertBtn);
    setTabOrder(ConvertBtn, PasswordBtn);
    setTabOrder(PasswordBtn, OpenBtn);
    setTabOrder(OpenBtn, BitBtn1);
    setFirstFocus(ListBox1);
    offer(false, false);
    updateCount();
}

void TViewForm::offer(bool extract, bool convert, bool changePassword, bool open) {
    extractOffered_ = extract;
    ExtractBtn->setVisible(extract);
    ConvertBtn->setVisible(convert);
    PasswordBtn->setVisible(changePassword);
    OpenBtn->setVisible(open);
    showOpened(false);
    updateButtons();
}

void TViewForm::tellKeys(int passwords, int recipients) {
    KeysLabel->setVisible(recipients > 0);
    KeysLabel->setText(recipients > 0 ? QString::fromStdString(rz::texts::OpenedBy(passwords, recipients)) : QString());
}

void TViewForm::showOpened(bool opened) {
    OpenBtn->setText(opened ? tr("Sch&ließen") : tr("Ö&ffnen"));
    OpenBtn->setToolTip(opened ? tr("Schließt den geöffneten Rerorezu wieder: Seine Dateien verschwinden aus der "
                                    "Dateiverwaltung.")
                               : tr("Zeigt die Dateien des Rerorezues in der Dateiverwaltung, ohne ihn auszupacken: "
                                    "Jedes Programm kann sie dort lesen, bis Sie ihn schließen."));
}

void TViewForm::done(int result) {
    if (closing && !closing()) return;
    TForm::done(result);
}

std::vector<std::size_t> TViewForm::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QItemSelectionRange& range : ListBox1->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(static_cast<std::size_t>(row));
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TViewForm::clearEntries() {
    FilterEdit->blockSignals(true);
    FilterEdit->clear();
    FilterEdit->blockSignals(false);
    Rows->clear();
}

bool TViewForm::addEntry(const QString& name, bool folder) {
    if (Rows->rowsMade() + Rows->rowsFor(name, folder) > rowsMax_) return false;
    Rows->add(name, folder);
    return true;
}

void TViewForm::arrange() { Rows->arrange(); }

std::vector<std::size_t> TViewForm::selectedEntries() const {
    std::vector<int> rows;
    for (const std::size_t row : selectedRows()) rows.push_back(static_cast<int>(row));
    return Rows->entriesPicked(rows);
}

void TViewForm::showEvent(QShowEvent* event) {
    // The rows are put in their order once, when the listing is over and the list appears.
    arrange();
    TForm::showEvent(event);
}

void TViewForm::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        Rows->setIcons(style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_DirIcon));
}

void TViewForm::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        FilterEdit->setFocus(Qt::ShortcutFocusReason);
        FilterEdit->selectAll();
        event->accept();
        return;
    }
    // From the search field, Return and the arrow down go to the rows found: Return would close the
    // list with OK.
    const bool toRows = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Down;
    if (focusWidget() == FilterEdit && toRows && event->modifiers() == Qt::NoModifier) {
        ListBox1->setFocus(Qt::TabFocusReason);
        if (!ListBox1->currentIndex().isValid() && Rows->rowCount() > 0)
            ListBox1->selectionModel()->setCurrentIndex(Rows->index(0), QItemSelectionModel::NoUpdate);
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

void TViewForm::updateButtons() {
    ExtractBtn->setEnabled(extractOffered_ && ListBox1->selectionModel()->hasSelection());
}

void TViewForm::updateCount() {
    const QLocale locale = ProgramLocale();
    const qsizetype shown = Rows->rowCount();
    const qsizetype all = static_cast<qsizetype>(Rows->rowsMade());
    const QString rows = all == 1 ? tr("1 Zeile") : tr("%1 Zeilen").arg(locale.toString(all));
    const auto count = [&](qsizetype some) { return tr("%1 von %2").arg(locale.toString(some), rows); };
    CountLabel->setText(Rows->filter().isEmpty() ? rows : count(shown));
    // As wide as the count of every row found: the search field keeps its width while the user types.
    CountLabel->setMinimumWidth(CountLabel->fontMetrics().horizontalAdvance(count(all)));
}

}  // namespace rz::ui
