/*
 * Builds the fixed-size dialog for a new password: two masked fields at fixed pixel positions,
 * with OK and Cancel. On OK, BitBtn1Click checks that the entries agree and are not empty before
 * closing with kResultOk. Cancel closes through the result of its kind via addButton. CodeInForm
 * holds the one instance that start-up creates and reuses for every showing.
 */
#include "ui/CodeInUnit.h"

#include <QCoreApplication>

#include "operations/LockerUi.h"

namespace rz::ui {

TCodeInForm* CodeInForm = nullptr;

// Looked up in the "desktop" translation context, not in the form's tr() context.
QString NewPasswordTitle() { return QCoreApplication::translate("desktop", "Neues Paßwort festlegen"); }

TCodeInForm::TCodeInForm(QWidget* parent) : TForm(parent) {
    setObjectName("CodeInForm");
    setWindowTitle(tr("Paßwort festlegen"));
    setFixedSize(271, 176);

    auto* label1 = new TShadowLabel(tr("Paßwort eingeben:"), this);
    label1->move(16, 16);
    label1->adjustSize();
    CodeEdit1 = new QLineEdit(this);
    CodeEdit1->setObjectName("CodeEdit1");
    CodeEdit1->setGeometry(24, 40, 225, 21);
    CodeEdit1->setEchoMode(QLineEdit::Password);

    auto* label2 = new TShadowLabel(tr("Paßwort nochmal eingeben:"), this);
    label2->move(16, 72);
    label2->adjustSize();
    CodeEdit2 = new QLineEdit(this);
    CodeEdit2->setObjectName("CodeEdit2");
    CodeEdit2->setGeometry(24, 96, 225, 21);
    CodeEdit2->setEchoMode(QLineEdit::Password);

    // The OK button has no modal result of its own: BitBtn1Click decides.
    BitBtn1 = new TBitBtn(TBitBtn::caption(TBitBtn::Kind::OK), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(35, 144, 97, 25);
    BitBtn1->setDefaultButton(true);
    BitBtn1->setGlyph("glyph-ok.svg");
    BitBtn2 = new TBitBtn(TBitBtn::Kind::Cancel, this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(139, 144, 97, 25);
    // Registering both lets Return and Escape find them, and lets addButton make BitBtn1, the
    // first default button, Qt's default.
    addButton(BitBtn1);
    addButton(BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, &TCodeInForm::BitBtn1Click);

    setTabOrder(CodeEdit1, CodeEdit2);
    setTabOrder(CodeEdit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setFirstFocus(CodeEdit1);
    // Both fields are emptied for every showing: typing starts in the first one.
    setFocusFirstOnEveryShowing(true);
}

void TCodeInForm::BitBtn1Click() {
    // The mismatch comes first: one empty and one filled entry are a mismatch.
    if (CodeEdit1->text() != CodeEdit2->text()) {
        ShowMessageBox(this, tr("Die Paßwörter müssen übereinstimmen."), tr("Paßwörter verschieden"), kFlagsError);
        return;
    }
    // Reached only when the two entries agree, so here an empty first field means both are empty.
    if (CodeEdit1->text().isEmpty()) {
        ShowMessageBox(this, tr("Sie müssen ein Paßwort eingeben."), tr("Kein Paßwort eingegeben"), kFlagsError);
        return;
    }
    done(kResultOk);
}

}  // namespace rz::ui
