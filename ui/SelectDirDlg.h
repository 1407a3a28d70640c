// TSelectDirDlg: the folder dialog of the unlock operation. A folder tree, the files of the folder
// selected (for orientation only), and a name field that holds the selected folder's path and
// takes any other path, also one that does not exist yet.
#pragma once

#include <QLineEdit>
#include <QListView>
#include <optional>

#include "ui/Controls.h"
#include "ui/ShellWidgets.h"

namespace rz::ui {

class TSelectDirDlg : public TForm {
    Q_OBJECT
public:
    TSelectDirDlg(QWidget* parent, const QString& initialFolder);

    // Shows a new dialog on initialFolder. Returns the text of the name field after "OK", or
    // nothing after "Abbrechen" or the close box.
    static std::optional<QString> Execute(QWidget* parent, const QString& initialFolder);

    TJamShellTree* DirList;
    QListView* FileList;
    QLineEdit* DirEdit;
    TBitBtn* OKButton;
    TBitBtn* CancelButton;

    // "OK": a path that is no folder is accepted only after the user confirms it.
    void OKButtonClick();

private:
    QFileSystemModel* files_;
};

}  // namespace rz::ui
