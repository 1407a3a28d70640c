#include "ui/OvrrideUnit.h"

#include "operations/LockerUi.h"

namespace rz::ui {

TOverrideForm* OverrideForm = nullptr;

TOverrideForm::TOverrideForm(QWidget* parent) : TForm(parent) {
    setObjectName("OverrideForm");
    setWindowTitle("Datei überschreiben?");
    setFixedSize(352, 153);

    RxLabel1 = new TShadowLabel(QString(), this);
    RxLabel1->setObjectName("RxLabel1");
    RxLabel1->setGeometry(8, 8, 329, 65);
    RxLabel1->setWordWrap(true);
    RxLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Created in button order: Return and Escape take the first default or cancel button, so
    // "&Ja" and "&Nein" win over "&Alle" and "&Keine".
    BitBtn1 = new TBitBtn(TBitBtn::Kind::Yes, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(24, 112, 75, 25);
    BitBtn2 = new TBitBtn(TBitBtn::Kind::No, this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(264, 112, 75, 25);
    BitBtn3 = new TBitBtn("&Alle", this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setGeometry(104, 112, 75, 25);
    BitBtn3->setModalResult(kResultAll);
    BitBtn3->setDefaultButton(true);
    BitBtn3->setGlyph("glyph-all.svg");
    BitBtn4 = new TBitBtn("&Keine", this);
    BitBtn4->setObjectName("BitBtn4");
    BitBtn4->setGeometry(184, 112, 75, 25);
    BitBtn4->setModalResult(kResultNone);
    BitBtn4->setCancelButton(true);
    BitBtn4->setGlyph("glyph-none.svg");
    for (TBitBtn* button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) addButton(button);

    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setFirstFocus(BitBtn1);
}

}  // namespace rz::ui
