/*
 * A folder chooser: a name field, a folder tree and a disabled list of the selected folder's
 * files. Selecting a folder in the tree writes its native path into the field and roots the file
 * list there. Execute builds the dialog, runs it modally and returns the field's text only when
 * the dialog ends with OK. OK accepts an existing folder at once; for any other path it first asks
 * whether the folder should be created.
 */
#include "ui/SelectDirDlg.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>

#include "operations/LockerUi.h"

namespace rz::ui {

TSelectDirDlg::TSelectDirDlg(QWidget* parent, const QString& initialFolder) : TForm(parent) {
    setObjectName("SelectDirDlg");
    setWindowTitle(tr("Verzeichnis auswählen"));
    resize(440, 330);
    setSizeGripEnabled(false);

    auto* nameLabel = new QLabel(tr("Verzeichnis&name:"), this);
    DirEdit = new QLineEdit(this);
    DirEdit->setObjectName("DirEdit");
    nameLabel->setBuddy(DirEdit);

    auto* foldersLabel = new QLabel(tr("&Verzeichnisse:"), this);
    DirList = new TJamShellTree(this);
    DirList->setObjectName("DirList");
    DirList->setFont(font());
    foldersLabel->setBuddy(DirList);

    auto* filesLabel = new QLabel(tr("Dateien:"), this);
    files_ = new TFileSystemModel(this);
    // Without QDir::Dirs the list holds no subfolders, which the tree already shows; hidden files
    // are listed as well.
    files_->setFilter(QDir::Files | QDir::Hidden);
    files_->setReadOnly(true);
    FileList = new QListView(this);
    FileList->setObjectName("FileList");
    FileList->setModel(files_);
    // The files only show what the folder holds; a file cannot be chosen.
    FileList->setEnabled(false);

    OKButton = new TBitBtn(TBitBtn::caption(TBitBtn::Kind::OK), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefaultButton(true);
    OKButton->setGlyph("glyph-ok.svg");
    CancelButton = new TBitBtn(TBitBtn::Kind::Cancel, this);
    CancelButton->setObjectName("CancelButton");
    addButton(OKButton);
    addButton(CancelButton);
    connect(OKButton, &QPushButton::clicked, this, &TSelectDirDlg::OKButtonClick);

    auto* grid = new QGridLayout(this);
    grid->addWidget(nameLabel, 0, 0, 1, 2);
    grid->addWidget(DirEdit, 1, 0, 1, 2);
    grid->addWidget(foldersLabel, 2, 0);
    grid->addWidget(filesLabel, 2, 1);
    grid->addWidget(DirList, 3, 0);
    grid->addWidget(FileList, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKButton->setFixedSize(75, 25);
    CancelButton->setFixedSize(75, 25);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);

    // setRootPath returns the model index of that folder, which the view takes as its root, so the
    // file list follows each folder picked in the tree.
    connect(DirList, &TJamShellTree::folderSelected, this, [this](const QString& path) {
        DirEdit->setText(QDir::toNativeSeparators(path));
        FileList->setRootIndex(files_->setRootPath(path));
    });

    setTabOrder(DirEdit, DirList);
    setTabOrder(DirList, OKButton);
    setTabOrder(OKButton, CancelButton);
    setFirstFocus(DirEdit);

    // Opens on the initial folder, or on the nearest folder above it that exists.
    QString start = QDir::cleanPath(initialFolder);
    // Climbs until the tree accepts a folder: a missing "/a/b/c" tries "/a/b", then "/a", then
    // "/", whose parent path is "/" again, so the loop ends there. An empty initial folder selects
    // nothing.
    while (!start.isEmpty() && !DirList->selectFolder(start)) {
        const QString up = QFileInfo(start).path();
        if (up == start) break;
        start = up;
    }
}

std::optional<QString> TSelectDirDlg::Execute(QWidget* parent, const QString& initialFolder) {
    TSelectDirDlg dialog(parent, initialFolder);
    // The field's text as it stands, which may name a folder that does not exist yet if the user
    // agreed to create it.
    if (dialog.showModal() != kResultOk) return std::nullopt;
    return dialog.DirEdit->text();
}

void TSelectDirDlg::OKButtonClick() {
    const QString path = DirEdit->text();
    if (!QFileInfo(path).isDir()) {
        QMessageBox question(QMessageBox::Question, tr("Bestätigung"),
                             tr("Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?"),
                             QMessageBox::NoButton, this);
        QPushButton* yes = question.addButton(TBitBtn::caption(TBitBtn::Kind::Yes), QMessageBox::YesRole);
        QPushButton* no = question.addButton(TBitBtn::caption(TBitBtn::Kind::No), QMessageBox::NoRole);
        question.setDefaultButton(yes);
        question.setEscapeButton(no);
        question.exec();
        // Escape counts as "Nein", so the dialog stays open for another path.
        if (question.clickedButton() != yes) return;
    }
    done(kResultOk);
}

}  // namespace rz::ui
