#include "ui/ViewFUnit.h"

#include <QStringList>
#include <QStyle>

#include <algorithm>

namespace rz::ui {

TViewForm* ViewForm = nullptr;

namespace {

constexpr int kButtonTop = 256;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 8;
constexpr int kGap = 6;

// A button as wide as its text needs, at least as wide as designed.
int FittedWidth(const TBitBtn* button, int designed) { return std::max(designed, button->sizeHint().width()); }

}  // namespace

TViewForm::TViewForm(QWidget* parent, std::int64_t rowsMax) : TForm(parent), rowsMax_(rowsMax) {
    setObjectName("ViewForm");
    setWindowTitle("Inhalt des Rerorezues");
    setFixedSize(485, 292);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(0, 0, 485, 241);
    ListBox1->setSortingEnabled(false);
    // A long list is laid out a batch at a time while it is already shown and used, not all before
    // it appears (200,000 rows took 6 s).
    ListBox1->setLayoutMode(QListView::Batched);
    ListBox1->setBatchSize(2000);
    // Shift and Ctrl pick several names, Ctrl+A all of them, as in a file manager.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    ExtractBtn = new TBitBtn("&Auswahl entschlüsseln...", this);
    ExtractBtn->setObjectName("ExtractBtn");
    ExtractBtn->setGlyph("tab-unlock.svg");
    ExtractBtn->setToolTip("Holt die markierten Dateien in ein Verzeichnis Ihrer Wahl.");
    ExtractBtn->setGeometry(kMargin, kButtonTop, FittedWidth(ExtractBtn, 150), kButtonHeight);

    ConvertBtn = new TBitBtn("In starken Rerorezu &umwandeln...", this);
    ConvertBtn->setObjectName("ConvertBtn");
    ConvertBtn->setGlyph("tab-lock.svg");
    ConvertBtn->setToolTip("Schreibt alle Dateien in einen neuen, verschlüsselten Rerorezu (*.kryx); "
                           "der alte bleibt, wie er ist.");
    ConvertBtn->setGeometry(ExtractBtn->geometry().right() + 1 + kGap, kButtonTop, FittedWidth(ConvertBtn, 200),
                            kButtonHeight);

    PasswordBtn = new TBitBtn("&Paßwort ändern...", this);
    PasswordBtn->setObjectName("PasswordBtn");
    PasswordBtn->setGlyph("tab-lock.svg");
    PasswordBtn->setToolTip("Gibt dem Rerorezu ein neues Paßwort; nur der Schlüssel wird neu geschrieben, "
                            "die Dateien bleiben, wie sie sind.");
    PasswordBtn->setGeometry(ConvertBtn->x(), kButtonTop, FittedWidth(PasswordBtn, 150), kButtonHeight);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(width() - kMargin - 75, kButtonTop, 75, kButtonHeight);
    addButton(BitBtn1);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TViewForm::updateButtons);

    setTabOrder(ListBox1, ExtractBtn);
    setTabOrder(ExtractBtn, ConvertBtn);
    setTabOrder(ConvertBtn, PasswordBtn);
    setTabOrder(PasswordBtn, BitBtn1);
    setFirstFocus(ListBox1);
    offer(false, false);
}

void TViewForm::offer(bool extract, bool convert, bool changePassword) {
    extractOffered_ = extract;
    ExtractBtn->setVisible(extract);
    ConvertBtn->setVisible(convert);
    PasswordBtn->setVisible(changePassword);
    updateButtons();
}

std::vector<std::size_t> TViewForm::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : ListBox1->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TViewForm::clearEntries() {
    ListBox1->clear();
    picks_.clear();
    folderRows_.clear();
    entries_ = 0;
}

bool TViewForm::addEntry(const QString& name, bool folder) {
    // The folders the entry lies in, outermost first, each shown once, before its first entry.
    QStringList above;
    for (qsizetype slash = name.indexOf(u'\\'); slash > 0 && slash + 1 < name.size();
         slash = name.indexOf(u'\\', slash + 1))
        above.append(name.left(slash + 1));
    // An empty folder the container keeps takes its row, which a deeper entry may have made already.
    const QString own = !folder ? name : name.endsWith(u'\\') ? name : name + u'\\';
    qsizetype rows = !folder || !folderRows_.contains(own) ? 1 : 0;
    for (const QString& folderName : above)
        if (!folderRows_.contains(folderName)) ++rows;
    if (ListBox1->count() + rows > rowsMax_) return false;

    const std::size_t entry = entries_++;
    const auto addRow = [&](const QString& shown, QStyle::StandardPixmap icon) {
        // Made without the list, then added: an item made with it looks for itself among all the
        // rows once for each of its texts, which made a list of 100,000 rows take a minute to fill.
        ListBox1->addItem(new QListWidgetItem(style()->standardIcon(icon), shown));
        picks_.emplace_back();
        return ListBox1->count() - 1;
    };
    // The entry is picked with each folder above it.
    for (const QString& folderName : above) {
        auto row = folderRows_.constFind(folderName);
        if (row == folderRows_.cend()) row = folderRows_.insert(folderName, addRow(folderName, QStyle::SP_DirIcon));
        picks_[static_cast<std::size_t>(*row)].push_back(entry);
    }
    if (!folder) {
        picks_[static_cast<std::size_t>(addRow(name, QStyle::SP_FileIcon))].push_back(entry);
        return true;
    }
    auto row = folderRows_.constFind(own);
    if (row == folderRows_.cend()) row = folderRows_.insert(own, addRow(own, QStyle::SP_DirIcon));
    picks_[static_cast<std::size_t>(*row)].push_back(entry);
    return true;
}

std::vector<std::size_t> TViewForm::selectedEntries() const {
    std::vector<bool> picked(entries_, false);
    for (const std::size_t row : selectedRows())
        if (row < picks_.size())
            for (const std::size_t entry : picks_[row]) picked[entry] = true;
    std::vector<std::size_t> entries;
    for (std::size_t i = 0; i < picked.size(); ++i)
        if (picked[i]) entries.push_back(i);
    return entries;
}

void TViewForm::updateButtons() {
    ExtractBtn->setEnabled(extractOffered_ && !ListBox1->selectedItems().isEmpty());
}

}  // namespace rz::ui
