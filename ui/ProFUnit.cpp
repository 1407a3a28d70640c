#include "ui/ProFUnit.h"

#include <QCloseEvent>

namespace rz::ui {

TProForm* ProForm = nullptr;

TProForm::TProForm(QWidget* parent) : TForm(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("ProForm");
    setFixedSize(344, 112);

    Panel1 = new TPanel(this, TPanel::Bevel::Raised);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(rect());
    auto* label = new TShadowLabel(tr("Dateien werden nun verarbeitet..."), Panel1);
    label->move(72, 16);
    label->adjustSize();
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(16, 40, 313, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // It stops the operation and leaves closing the window to it: no modal result of its own.
    CancelBtn = new TBitBtn(TBitBtn::Kind::Cancel, Panel1);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setModalResult(0);
    CancelBtn->setGeometry(124, 72, 97, 25);
    addButton(CancelBtn);
    connect(CancelBtn, &QPushButton::clicked, this, &TProForm::requestStop);
    setFirstFocus(CancelBtn);
    setFocusFirstOnEveryShowing(true);
}

void TProForm::arm() {
    stop_.store(false);
    CancelBtn->setEnabled(true);
}

void TProForm::requestStop() {
    stop_.store(true);
    CancelBtn->setEnabled(false);
}

// Escape and the window's close ask the operation to stop; the window goes when it ends.
void TProForm::reject() { requestStop(); }

void TProForm::closeEvent(QCloseEvent* event) {
    requestStop();
    event->ignore();
}

}  // namespace rz::ui
