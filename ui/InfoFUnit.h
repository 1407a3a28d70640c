// TInfoForm: the borderless notice shown while the folder is scanned, and while an operation waits
// for another program to let go of a container.
#pragma once

#include <QLabel>

#include "ui/Controls.h"

namespace rz::ui {

// The notice while a key is derived from a password, which takes a second or so.
QString KeyNotice();

class TInfoForm : public TForm {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    // The scan notice, or (with text) the wait notice.
    void say(const QString& text = {});

    TPanel* Panel1;
    QLabel* ScanText;
    QLabel* WaitText;
};

extern TInfoForm* InfoForm;

}  // namespace rz::ui
