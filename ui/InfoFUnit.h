// TInfoForm: the borderless notice shown while the folder is scanned.
#pragma once

#include "ui/Controls.h"

namespace rz::ui {

class TInfoForm : public TForm {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    TPanel* Panel1;
};

extern TInfoForm* InfoForm;

}  // namespace rz::ui
