/*
 * Builds the password window: a masked field, OK and Cancel, and a key-file button that stays
 * hidden until offerKeyFile shows it. offerKeyFile widens the window and moves the buttons.
 * pickKeyFile stores the chosen file, empties the field and closes with OK. takeKeyFile hands the
 * file over once and then forgets it.
 */
#include "ui/DecodePassFUnit.h"

#include <QDir>
#include <QFileDialog>

#include <algorithm>

#include "operations/LockerUi.h"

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

    KeyFileBtn = new TBitBtn(tr("&Schlüsseldatei..."), this);
    KeyFileBtn->setObjectName("KeyFileBtn");
    KeyFileBtn->setToolTip(tr("Öffnet den Rerorezu mit Ihrem geheimen Schlüssel (AGE-SECRET-KEY-1...) aus einer "
                              "Datei statt mit dem Paßwort."));
    KeyFileBtn->hide();
    connect(KeyFileBtn, &QPushButton::clicked, this, &TDecodePassForm::pickKeyFile);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(37, 80, 97, 25);
    BitBtn2 = new TBitBtn(TBitBtn::Kind::Cancel, this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(141, 80, 97, 25);
    addButton(BitBtn1);
    addButton(BitBtn2);

    // The hidden key-file button sits in the tab chain between the field and OK; Qt skips it while
    // it is hidden.
    setTabOrder(CodeEdit, KeyFileBtn);
    setTabOrder(KeyFileBtn, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setFirstFocus(CodeEdit);
}

void TDecodePassForm::offerKeyFile(bool offered) {
    // Dropping any earlier pick means a key file chosen at a previous showing never carries over.
    keyFile_.clear();
    KeyFileBtn->setVisible(offered);
    // The designed window, or as much wider as the button takes beside the field.
    const int button = std::max(97, KeyFileBtn->sizeHint().width());
    // With a size hint of 120, button is 120 and grown is 128. The window becomes 403 wide, the
    // key-file button sits at x 257, and OK and Cancel move to 101 and 205, shifting by half the
    // growth to stay centred.
    const int grown = offered ? button + 8 : 0;
    setFixedSize(275 + grown, 119);
    KeyFileBtn->setGeometry(24 + 225 + 8, 38, button, 25);
    BitBtn1->move(37 + grown / 2, 80);
    BitBtn2->move(141 + grown / 2, 80);
}

QString TDecodePassForm::takeKeyFile() {
    QString file = keyFile_;
    keyFile_.clear();
    return file;
}

void TDecodePassForm::pickKeyFile() {
    const QString file = QFileDialog::getOpenFileName(this, tr("Schlüsseldatei wählen"), QDir::homePath(), QString(),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    // An empty name means the file dialog was cancelled; the password window stays open and
    // keyFile_ is unchanged.
    if (file.isEmpty()) return;
    keyFile_ = file;
    // Emptying the field means only the key file, not a typed password, comes back with OK.
    CodeEdit->clear();
    done(rz::kResultOk);
}

}  // namespace rz::ui
