// TViewForm: the names a container holds.
#pragma once

#include <QListWidget>

#include "ui/Controls.h"

namespace rz::ui {

class TViewForm : public TForm {
    Q_OBJECT
public:
    explicit TViewForm(QWidget* parent = nullptr);

    QListWidget* ListBox1;
    TBitBtn* BitBtn1;
};

extern TViewForm* ViewForm;

}  // namespace rz::ui
