#include "ui/DecodePassFUnit.h"

namespace rz::ui {

TDecodePassForm* DecodePassForm = nullptr;

TDecodePassForm::TDecodePassForm(QWidget* parent) : TForm(parent) {
    setObjectName("DecodePassForm");
    setWindowTitle(tr("Zugriffsberechtigung"));
    setFixedSize(275, 119);
    // This one window opens at its designed place, not centred.
    setDesignedPosition(QPoint(189, 149));

    auto* label = new TShadowLabel(tr("Paßwort eingeben:"), this);
    label->move(16, 16);
    label->adjustSize();
    CodeEdit = new QLineEdit(this);
    CodeEdit->setObjectName("CodeEdit");
    CodeEdit->setGeometry(24, 40, 225, 21);
    CodeEdit->setEchoMode(QLineEdit::Password);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(37, 80, 97, 25);
    BitBtn2 = new TBitBtn(TBitBtn::Kind::Cancel, this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(141, 80, 97, 25);
    addButton(BitBtn1);
    addButton(BitBtn2);

    setTabOrder(CodeEdit, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setFirstFocus(CodeEdit);
}

}  // namespace rz::ui
