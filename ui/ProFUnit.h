// TProForm: the borderless progress window of an operation.
#pragma once

#include <QProgressBar>

#include "ui/Controls.h"

namespace rz::ui {

class TProForm : public TForm {
    Q_OBJECT
public:
    explicit TProForm(QWidget* parent = nullptr);

    TPanel* Panel1;
    QProgressBar* ProgressBar1;
};

extern TProForm* ProForm;

}  // namespace rz::ui
