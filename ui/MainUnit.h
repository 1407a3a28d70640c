// TMainForm: the main window. Its three tabs are the program's three uses (lock a folder, unlock or
// list a container, read the information page); its handlers start the operations.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <string>
#include <vector>

#include "operations/Operations.h"
#include "ui/Controls.h"
#include "ui/ShellWidgets.h"

namespace rz::ui {

// The save dialog's file types: the designed one first, the default; then strong containers.
QString KryFilter();
QString StrongFilter();

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    // The file system the operations work on; the real one unless a test gives another.
    void setFileSystem(FileSystem& fs) { fs_ = &fs; }

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    TShadowLabel* HeaderLabels[3];
    TShadowLabel* TitleLabels[3];

    TPanel* Panel14;
    TImageButton* GoBtn2Area;
    QLabel* GoBtn2;
    QLabel* GoBtn2Down;
    TJamShellTree* JamShellTree2;

    TPanel* Panel1;
    TImageButton* GoBtnArea;
    QLabel* GoBtn;
    QLabel* GoBtnDown;
    QPushButton* ShowContent;
    QPushButton* OpenContent;
    TPanel* Panel2;
    TPanel* DirPanel;
    TSplitter* Splitter1;
    TJamShellTree* JamShellTree1;
    TJamShellList* JamShellList1;
    TJamShellLink* JamShellLink1;

    QPlainTextEdit* Memo1;

    TPanel* Panel7;
    QToolButton* wwwBtn;
    TPanel* Panel8;
    TImageButton* ueberbtnArea;
    QLabel* ueberbtn;
    QLabel* ueberBtn2;
    TImageButton* EndeBtnArea;
    QLabel* EndeBtn;
    QLabel* EndeBtnDown;

    QStatusBar* StatusBar1;
    QFileDialog* SaveDialog1;
    // The relative names the folder scan collects for the lock operation; empty outside it.
    std::vector<std::string> Dateien;

    bool isGoBtn2Pressed() const { return GoBtn2Pressed; }
    bool isGoBtnPressed() const { return GoBtnPressed; }
    bool isUeberbtnPressed() const { return ueberbtnPressed; }
    bool isEndeBtnPressed() const { return EndeBtnPressed; }

    void GoBtn2MouseDown(Qt::MouseButton button, int X, int Y);
    void GoBtn2MouseMove(int X, int Y);
    void GoBtn2MouseUp(Qt::MouseButton button, int X, int Y);
    void GoBtn2Click();
    void GoBtnMouseDown(Qt::MouseButton button, int X, int Y);
    void GoBtnMouseMove(int X, int Y);
    void GoBtnMouseUp(Qt::MouseButton button, int X, int Y);
    void GoBtnClick();
    void ueberbtnMouseDown(Qt::MouseButton button, int X, int Y);
    void ueberbtnMouseMove(int X, int Y);
    void ueberbtnMouseUp(Qt::MouseButton button, int X, int Y);
    void ueberbtnClick();
    void EndeBtnMouseDown(Qt::MouseButton button, int X, int Y);
    void EndeBtnMouseMove(int X, int Y);
    void EndeBtnMouseUp(Qt::MouseButton button, int X, int Y);
    void EndeBtnClick();
    void JamShellList1DblClick();
    void JamShellList1KeyPress(char& Key);
    void ShowContentClick();
    void OpenContentClick();
    void Panel1Resize();
    void wwwBtnClick();

    // Unlocks the container name in the folder selected in JamShellTree1.
    void openfilenow(const std::string& name);
    // Turns to the unlock tab with the container at path chosen: its folder selected in the tree,
    // the file selected in the list and the keyboard on the list, so that Go!, a double click or
    // Return unlocks it. False, changing nothing, when path is not a file.
    // Turns to the lock tab with folder selected in its tree and the keyboard on Go!, so that Return
    // brings the lock's confirmation; false when the tree cannot show that folder.
    bool openFolder(const QString& folder);
    bool openContainer(const QString& path);

    // The operations, run with the windows of this program.
    void Verschlsseln1Click();
    void SaveItNow(const std::string& folderPath, const std::string& containerName, const Secret& password);
    void Entschlsseln(const std::string& containerPath);
    void Inhaltanschauen(const std::string& containerPath);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A folder dropped on the window is chosen on the lock tab, a file on the unlock tab (see
    // openFolder and openContainer); nothing is taken while an operation runs.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeTab(int index, const QString& header, const QString& title);
    void layoutPanel2();
    void layoutPanel7();
    // The full path of the selected list item in the tree's folder, or empty when none or a folder.
    std::string selectedContainerPath() const;
    // Runs an operation with the program's windows (see RunWithWindows); a close asked for meanwhile
    // comes after it.
    template <typename Operation>
    void guarded(Operation operation);

    FileSystem* fs_;
    // An operation is running; a close asked for meanwhile waits for its end.
    int running_ = 0;
    // The width the tree's share was last set for.
    int splitWidth_ = -1;
    bool closePending_ = false;
    bool GoBtn2Pressed = false;
    bool GoBtnPressed = false;
    bool ueberbtnPressed = false;
    bool EndeBtnPressed = false;
};

extern TMainForm* MainForm;

}  // namespace rz::ui
