// The folder tree and the container list of the main window, on Qt's file-system model.
//
// The tree shows folders only, from the root folder down; the list shows one folder's subfolders
// and the files that match its name filter, in report view with the desktop's icons. A link keeps
// the two in step: the list shows the tree's folder, and a folder opened in the list becomes the
// tree's selection.
#pragma once

#include <QFileSystemModel>
#include <QTreeView>
#include <functional>

class QFileDialog;

namespace rz::ui {

// Qt's file model with sizes and dates in the program's language (ProgramLocale), whatever the
// desktop's locale: Qt's own model formats them in the system's locale.
class TFileSystemModel : public QFileSystemModel {
    Q_OBJECT
public:
    using QFileSystemModel::QFileSystemModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// Makes a Qt file dialog show sizes and dates in the program's language, its detail columns wide
// enough for them.
void ShowProgramSizesAndDates(QFileDialog* dialog);

// The name of a container's file type, as the list and the save dialog show it.
QString ContainerTypeName(bool strong);

class TJamShellTree : public QTreeView {
    Q_OBJECT
public:
    explicit TJamShellTree(QWidget* parent = nullptr);

    TFileSystemModel* model() const { return model_; }
    // The path of the selected folder, or empty when none is selected.
    QString SelectedFolder() const { return selected_; }
    // Selects path (opening the branches above it) and shows it; false when it is not a folder.
    bool selectFolder(const QString& path);

signals:
    void folderSelected(const QString& path);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void takeCurrent(const QModelIndex& current);
    // After the model moved rows about, puts the selection back on the folder it was on.
    void keepSelection();
    // Scrolls the selection to the middle while the program, not the user, leads the view.
    void keepInSight();

    TFileSystemModel* model_;
    // The selection is a folder, not a row: rows come and go as the file system changes.
    QString selected_;
    int modelChanging_ = 0;
    bool restoring_ = false;
    bool following_ = false;
};

class TJamShellList : public QTreeView {
    Q_OBJECT
public:
    explicit TJamShellList(QWidget* parent = nullptr);

    TFileSystemModel* model() const { return model_; }
    // The folder shown.
    QString folder() const { return folder_; }
    void showFolder(const QString& path);
    // Shows the folder of the file at path and selects the file, also one whose name the list's
    // filter would hide (that one stays shown while the list shows this folder). False, changing
    // nothing, when path is not a file.
    bool selectFile(const QString& path);

    int SelCount() const;
    // The selected item, or an invalid index.
    QModelIndex Selected() const;
    bool isFolder(const QModelIndex& item) const;
    // The item's file name as stored in its folder, extension included.
    QString ObjectName(const QModelIndex& item) const;
    // Shows the folder item inside the list and tells the link.
    void openFolder(const QModelIndex& item);
    // True while an item's name is being edited in place.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The window's handlers: the list carries out nothing of its own for a double click or Return.
    // Backspace opens the parent folder.
    std::function<void()> onDblClick;
    // Given the character of a key; a handler that sets it to 0 keeps the list from handling it.
    std::function<void(char&)> onKeyPress;

signals:
    void folderOpened(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // After the model moved rows about, shows the list's folder again.
    void keepFolder();
    // Selects the file chosen by selectFile() and scrolls it into the middle, while the program,
    // not the user, leads the list.
    void keepChosen();
    void setExtraName(const QString& name);

    TFileSystemModel* model_;
    QString folder_;
    // The file selectFile() chose, until the user takes the list in hand or it shows another folder.
    QString chosen_;
    // A file name shown in this folder beside the containers; empty when none.
    QString extraName_;
};

// Keeps a tree and a list in step.
class TJamShellLink : public QObject {
    Q_OBJECT
public:
    TJamShellLink(TJamShellTree* tree, TJamShellList* list, QObject* parent);
};

}  // namespace rz::ui
