// TDecodePassForm: asks for the password of an existing container.
#pragma once

#include <QLineEdit>

#include "ui/Controls.h"

namespace rz::ui {

class TDecodePassForm : public TForm {
    Q_OBJECT
public:
    explicit TDecodePassForm(QWidget* parent = nullptr);

    QLineEdit* CodeEdit;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;
};

extern TDecodePassForm* DecodePassForm;

}  // namespace rz::ui
