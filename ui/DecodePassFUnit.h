// TDecodePassForm: asks for the password of an existing container.
#pragma once

#include <QLineEdit>

#include "ui/Controls.h"

namespace rz::ui {

class TDecodePassForm : public TForm {
    Q_OBJECT
public:
    explicit TDecodePassForm(QWidget* parent = nullptr);

    // For a container that recipients' keys open: the button "Schlüsseldatei..." beside the field,
    // which picks a key file instead of the password and closes the dialog with OK. The window
    // grows by the button's width while it is offered.
    void offerKeyFile(bool offered);
    // The key file picked (empty: none), forgotten here.
    QString takeKeyFile();

    QLineEdit* CodeEdit;
    TBitBtn* KeyFileBtn;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;

private:
    void pickKeyFile();
    QString keyFile_;
};

extern TDecodePassForm* DecodePassForm;

}  // namespace rz::ui
