#include "ui/ViewFUnit.h"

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

TViewForm::TViewForm(QWidget* parent) : TForm(parent) {
    setObjectName("ViewForm");
    setWindowTitle("Inhalt des Rerorezues");
    setFixedSize(485, 292);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(0, 0, 485, 241);
    ListBox1->setSortingEnabled(false);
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

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(width() - kMargin - 75, kButtonTop, 75, kButtonHeight);
    addButton(BitBtn1);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TViewForm::updateButtons);

    setTabOrder(ListBox1, ExtractBtn);
    setTabOrder(ExtractBtn, ConvertBtn);
    setTabOrder(ConvertBtn, BitBtn1);
    setFirstFocus(ListBox1);
    offer(false, false);
}

void TViewForm::offer(bool extract, bool convert) {
    extractOffered_ = extract;
    ExtractBtn->setVisible(extract);
    ConvertBtn->setVisible(convert);
    updateButtons();
}

std::vector<std::size_t> TViewForm::selectedRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : ListBox1->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TViewForm::updateButtons() {
    ExtractBtn->setEnabled(extractOffered_ && !ListBox1->selectedItems().isEmpty());
}

}  // namespace rz::ui
