// TOverrideForm: asks whether an existing file may be overwritten, for this file or for all.
#pragma once

#include "ui/Controls.h"

namespace rz::ui {

class TOverrideForm : public TForm {
    Q_OBJECT
public:
    explicit TOverrideForm(QWidget* parent = nullptr);

    // Shows the question about the file whose path stands between its first and last double quote.
    // The path may break after each "/"; where the question would still not fit, the middle of the
    // path's folders gives way to "…", and only then the middle of the file name: the file name and
    // the question stay in sight.
    void setQuestion(const QString& question);

    TShadowLabel* RxLabel1;
    TBitBtn* BitBtn1;  // "&Ja"
    TBitBtn* BitBtn2;  // "&Nein"
    TBitBtn* BitBtn3;  // "&Alle"
    TBitBtn* BitBtn4;  // "&Keine"
};

extern TOverrideForm* OverrideForm;

}  // namespace rz::ui
