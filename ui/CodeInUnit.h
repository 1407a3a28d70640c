// TCodeInForm: sets the password of a new container, typed twice.
#pragma once

#include <QLineEdit>

#include "ui/Controls.h"

namespace rz::ui {

// The title of the dialog where it sets the password that takes the place of a container's password.
QString NewPasswordTitle();

class TCodeInForm : public TForm {
    Q_OBJECT
public:
    explicit TCodeInForm(QWidget* parent = nullptr);

    QLineEdit* CodeEdit1;
    QLineEdit* CodeEdit2;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;

    // Closes with OK only when both entries agree and are not empty; otherwise says why and stays.
    void BitBtn1Click();
};

extern TCodeInForm* CodeInForm;

}  // namespace rz::ui
