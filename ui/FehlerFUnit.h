// TFehlerForm: the list of files that failed, shown at the end of an operation.
#pragma once

#include <QListWidget>

#include "ui/Controls.h"

namespace rz::ui {

class TFehlerForm : public TForm {
    Q_OBJECT
public:
    explicit TFehlerForm(QWidget* parent = nullptr);

    QListWidget* ListBox1;
    TBitBtn* BitBtn1;
};

extern TFehlerForm* FehlerForm;

}  // namespace rz::ui
