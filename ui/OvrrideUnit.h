// TOverrideForm: asks whether an existing file may be overwritten, for this file or for all.
#pragma once

#include "ui/Controls.h"

namespace rz::ui {

class TOverrideForm : public TForm {
    Q_OBJECT
public:
    explicit TOverrideForm(QWidget* parent = nullptr);

    TShadowLabel* RxLabel1;
    TBitBtn* BitBtn1;  // "&Ja"
    TBitBtn* BitBtn2;  // "&Nein"
    TBitBtn* BitBtn3;  // "&Alle"
    TBitBtn* BitBtn4;  // "&Keine"
};

extern TOverrideForm* OverrideForm;

}  // namespace rz::ui
