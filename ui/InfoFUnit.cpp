/*
 * Builds the borderless notice window: a raised panel with two centred labels, the scan notice and
 * a word-wrapped wait notice inset 8 and 4 pixels. say shows the wait label when given text and
 * the scan label when the text is empty.
 */
#include "ui/InfoFUnit.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace rz::ui {

TInfoForm* InfoForm = nullptr;

QString KeyNotice() { return QCoreApplication::translate("desktop", "Der Schlüssel wird aus dem Paßwort berechnet..."); }

TInfoForm::TInfoForm(QWidget* parent) : TForm(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("InfoForm");
    setFixedSize(343, 80);

    Panel1 = new TPanel(this, TPanel::Bevel::Raised);
    Panel1->setObjectName("Panel1");
    // The geometry is set once from the fixed 343 by 80 size, so no layout manager is needed.
    Panel1->setGeometry(rect());
    ScanText = new QLabel(tr("Dateistruktur wird eingelesen..."), Panel1);
    ScanText->setAlignment(Qt::AlignCenter);
    ScanText->setGeometry(Panel1->rect());
    WaitText = new QLabel(Panel1);
    WaitText->setObjectName("WaitText");
    WaitText->setAlignment(Qt::AlignCenter);
    WaitText->setWordWrap(true);
    WaitText->setGeometry(Panel1->rect().adjusted(8, 4, -8, -4));
    WaitText->hide();
}

void TInfoForm::say(const QString& text) {
    WaitText->setText(text);
    WaitText->setVisible(!text.isEmpty());
    ScanText->setVisible(text.isEmpty());
}

}  // namespace rz::ui
