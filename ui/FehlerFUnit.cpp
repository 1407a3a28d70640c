#include "ui/FehlerFUnit.h"

#include <QStyledItemDelegate>

namespace rz::ui {

TFehlerForm* FehlerForm = nullptr;

namespace {

// Draws each line of the list whole, wrapped at the list's width: a reason is read to its end
// without scrolling sideways. A path may break after each separator; the line itself keeps its
// text, for copying.
class WrappedLines final : public QStyledItemDelegate {
public:
    explicit WrappedLines(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The style wraps a text only within a width it is told.
        QStyleOptionViewItem within(option);
        within.rect.setWidth(list_->viewport()->width() - 2 * list_->spacing());
        return QStyledItemDelegate::sizeHint(within, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->features |= QStyleOptionViewItem::WrapText;
        option->text = BreakableAtSeparators(option->text);
    }

private:
    QListWidget* list_;
};

}  // namespace

TFehlerForm::TFehlerForm(QWidget* parent) : TForm(parent) {
    setObjectName("FehlerForm");
    setWindowTitle(tr("Es sind folgende Fehler aufgetreten..."));
    setFixedSize(375, 232);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(0, 0, 375, 193);
    ListBox1->setSortingEnabled(false);
    ListBox1->setWordWrap(true);
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setItemDelegate(new WrappedLines(ListBox1));
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Laid out again at each change of width, the vertical scroll bar's coming among them.
    ListBox1->setResizeMode(QListView::Adjust);
    // A reason of several lines set apart from the next.
    ListBox1->setAlternatingRowColors(true);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(150, 200, 75, 25);
    addButton(BitBtn1);

    setTabOrder(ListBox1, BitBtn1);
    setFirstFocus(ListBox1);
}

}  // namespace rz::ui
