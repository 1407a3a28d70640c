// TViewForm: the names a container holds, from which the user takes out what they pick or makes a
// strong container of an old one.
#pragma once

#include <QListWidget>
#include <vector>

#include "ui/Controls.h"

namespace rz::ui {

class TViewForm : public TForm {
    Q_OBJECT
public:
    explicit TViewForm(QWidget* parent = nullptr);

    // Which of the two actions the list offers this time; a button not offered is hidden.
    void offer(bool extract, bool convert);
    // The rows the user has selected, top to bottom.
    std::vector<std::size_t> selectedRows() const;

    QListWidget* ListBox1;
    TBitBtn* ExtractBtn;
    TBitBtn* ConvertBtn;
    TBitBtn* BitBtn1;

private:
    void updateButtons();
    bool extractOffered_ = false;
};

extern TViewForm* ViewForm;

}  // namespace rz::ui
