#include "ui/InfoFUnit.h"

#include <QVBoxLayout>

namespace rz::ui {

TInfoForm* InfoForm = nullptr;

TInfoForm::TInfoForm(QWidget* parent) : TForm(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("InfoForm");
    setFixedSize(343, 80);

    Panel1 = new TPanel(this, TPanel::Bevel::Raised);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(rect());
    auto* text = new QLabel("Dateistruktur wird eingelesen...", Panel1);
    text->setAlignment(Qt::AlignCenter);
    text->setGeometry(Panel1->rect());
}

}  // namespace rz::ui
