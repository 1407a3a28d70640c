#include "ui/ViewFUnit.h"

namespace rz::ui {

TViewForm* ViewForm = nullptr;

TViewForm::TViewForm(QWidget* parent) : TForm(parent) {
    setObjectName("ViewForm");
    setWindowTitle("Inhalt des Rerorezues");
    setFixedSize(485, 292);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(0, 0, 485, 241);
    ListBox1->setSortingEnabled(false);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(205, 256, 75, 25);
    addButton(BitBtn1);

    setTabOrder(ListBox1, BitBtn1);
    setFirstFocus(ListBox1);
}

}  // namespace rz::ui
