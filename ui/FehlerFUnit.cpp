#include "ui/FehlerFUnit.h"

namespace rz::ui {

TFehlerForm* FehlerForm = nullptr;

TFehlerForm::TFehlerForm(QWidget* parent) : TForm(parent) {
    setObjectName("FehlerForm");
    setWindowTitle("Es sind folgende Fehler aufgetreten...");
    setFixedSize(375, 232);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(0, 0, 375, 193);
    ListBox1->setSortingEnabled(false);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(150, 200, 75, 25);
    addButton(BitBtn1);

    setTabOrder(ListBox1, BitBtn1);
    setFirstFocus(ListBox1);
}

}  // namespace rz::ui
