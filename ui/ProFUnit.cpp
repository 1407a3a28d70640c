#include "ui/ProFUnit.h"

namespace rz::ui {

TProForm* ProForm = nullptr;

TProForm::TProForm(QWidget* parent) : TForm(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("ProForm");
    setFixedSize(344, 82);

    Panel1 = new TPanel(this, TPanel::Bevel::Raised);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(rect());
    auto* label = new TShadowLabel("Dateien werden nun verarbeitet...", Panel1);
    label->move(72, 16);
    label->adjustSize();
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(16, 40, 313, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

}  // namespace rz::ui
