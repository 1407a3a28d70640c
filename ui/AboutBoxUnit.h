// TAboutBox: the about box. The about button makes a fresh one for every showing.
#pragma once

#include "ui/Controls.h"

namespace rz::ui {

class TAboutBox : public TForm {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    TPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* YearLabel;
    QLabel* Comments;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TBitBtn* BitBtnXP1;
    TBitBtn* BitBtn1;

    // Puts today's year where the year line's design text holds "XXXX".
    void FormCreate();
    void BitBtnXP1Click();
};

extern TAboutBox* AboutBox;

}  // namespace rz::ui
