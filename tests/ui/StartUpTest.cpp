// Start-up with a command line, as a file manager starts the program on a container: the unlock
// tab opens with the container chosen and the keyboard on its list, so that Return, Go! or a double
// click unlocks exactly that container; any other argument starts the program as without one.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "FaultyFileSystem.h"
#include "ModalDriver.h"
#include "TempTree.h"
#include "operations/Texts.h"
#include "ui/Application.h"
#include "ui/MainUnit.h"
#include "ui/SelectDirDlg.h"

using namespace rz::ui;
using rz::testing::ButtonWithText;
using rz::testing::ModalDriver;
using rz::testing::TempTree;

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void withoutAContainerTheProgramStartsAsAlways_data();
    void withoutAContainerTheProgramStartsAsAlways();
    void folderArgumentIsChosenOnTheLockTabWithTheConfirmationReady_data();
    void folderArgumentIsChosenOnTheLockTabWithTheConfirmationReady();
    void droppedFolderOrContainerIsChosenOnItsTab_data();
    void droppedFolderOrContainerIsChosenOnItsTab();
    void containerArgumentIsChosenAndUnlockedFromTheUnlockTab_data();
    void containerArgumentIsChosenAndUnlockedFromTheUnlockTab();
    void chosenContainerAndItsFolderStayInSightOnceTheirFoldersHaveLoaded();
    void folderDialogShowsItsFolderAmongMany();
    void fileNamedOtherwiseStaysShownUntilTheListShowsAnotherFolder();

private:
    // Makes the windows and shows the main window for arguments, the program's name put in front,
    // as main() does; waits until the window is active.
    void start(const QStringList& arguments);
    QString root() const { return QString::fromStdString(tree_->path()); }

    std::unique_ptr<TempTree> tree_;
    QString startFolder_;
};

namespace {

// The row of index lies wholly inside the view's visible area, top to bottom.
bool InSight(const QAbstractItemView* view, const QModelIndex& index) {
    const QRect row = view->visualRect(index);
    return index.isValid() && row.height() > 0 && row.top() >= 0 && row.bottom() < view->viewport()->height();
}

// The names the list shows, in their order.
QStringList Rows(const TJamShellList* list) {
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names.append(list->model()->fileName(list->model()->index(row, 0, list->rootIndex())));
    return names;
}

// The size the list shows for the file name, or -1 when it does not show it.
qint64 ShownSize(const TJamShellList* list, const QString& name) {
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QModelIndex item = list->model()->index(row, 0, list->rootIndex());
        if (list->model()->fileName(item) == name) return list->model()->size(item);
    }
    return -1;
}

}  // namespace

void StartUpTest::initTestCase() {
    PrepareApplication();
    startFolder_ = QDir::currentPath();
    tree_ = std::make_unique<TempTree>();
    tree_->write("Ablage/alt.kry", "x");
    tree_->write("Ablage/neu.kry", "x");
    tree_->write("Ablage/daten.bak", "x");
    tree_->write("Ablage/notiz.txt", "x");
    tree_->mkdir("Ablage/Sub");
    // Many rows before the chosen folder and file: they arrive, and are sorted, after the choice.
    for (int i = 0; i < 80; ++i) {
        tree_->mkdir(QString("Viele/d%1").arg(i, 3, 10, QChar('0')).toStdString());
        tree_->write(QString("Viele/zz/a%1.kry").arg(i, 3, 10, QChar('0')).toStdString(), "x");
    }
    tree_->write("Viele/zz/zzz.kry", "x");
}

void StartUpTest::cleanup() {
    DestroyForms();
    QDir::setCurrent(startFolder_);
}

void StartUpTest::start(const QStringList& arguments) {
    // Relative arguments are taken from the current folder.
    QVERIFY(QDir::setCurrent(root()));
    CreateForms();
    ShowMainForm(QStringList{"rerorezu"} + arguments);
    QVERIFY2(QTest::qWaitForWindowActive(MainForm), "the main window did not become active");
}

void StartUpTest::withoutAContainerTheProgramStartsAsAlways_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("told");  // the box about a path that is not there
    QTest::newRow("no argument") << QStringList{} << QString();
    QTest::newRow("missing file") << QStringList{"fehlt.kry"}
                                  << "Fehler: Die Datei oder den Ordner \"fehlt.kry\" gibt es nicht.";
    QTest::newRow("empty") << QStringList{""} << QString();
    QTest::newRow("no regular file") << QStringList{"/dev/null"} << QString();
}

void StartUpTest::withoutAContainerTheProgramStartsAsAlways() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);
    // The program starts all the same; a path that is not there is said in a box over it.
    ModalDriver driver;
    if (told.isEmpty()) {
        start(arguments);
        if (QTest::currentTestFailed()) return;
    } else {
        // The box comes over the main window, which is active again once it is answered.
        driver.answerMessage("Fehler", "OK");
        QVERIFY(QDir::setCurrent(root()));
        CreateForms();
        ShowMainForm(QStringList{"rerorezu"} + arguments);
        QTRY_VERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames()));
        MainForm->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(MainForm), "the main window did not become active");
    }
    QCOMPARE(driver.seen, told.isEmpty() ? QStringList{} : QStringList{told});
    QCOMPARE(ContainerArgument(QStringList{"rerorezu"} + arguments), QString());
    QCOMPARE(MainForm->PageControl1->currentIndex(), 0);
    QCOMPARE(MainForm->JamShellTree2->SelectedFolder(), QDir::homePath());
    QCOMPARE(MainForm->JamShellTree1->SelectedFolder(), QDir::homePath());
    QCOMPARE(MainForm->JamShellList1->folder(), QDir::homePath());
    QCOMPARE(MainForm->JamShellList1->SelCount(), 0);
}

void StartUpTest::folderArgumentIsChosenOnTheLockTabWithTheConfirmationReady_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("relative") << QStringList{"Ablage"};
    QTest::newRow("absolute with a trailing slash") << QStringList{root() + "/Ablage/"};
    QTest::newRow("with dot segments") << QStringList{"./Ablage/Sub/.."};
    QTest::newRow("first existing folder of several") << QStringList{"fehlt", "", "Ablage", "Ablage/Sub"};
}

void StartUpTest::folderArgumentIsChosenOnTheLockTabWithTheConfirmationReady() {
    QFETCH(QStringList, arguments);
    const QString folder = root() + "/Ablage";
    start(arguments);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(ContainerArgument(QStringList{"rerorezu"} + arguments), QString());
    QCOMPARE(FolderArgument(QStringList{"rerorezu"} + arguments), folder);
    QCOMPARE(MainForm->PageControl1->currentIndex(), 0);
    QCOMPARE(MainForm->JamShellTree2->SelectedFolder(), folder);
    QTRY_VERIFY2(QApplication::focusWidget() == MainForm->GoBtn2Area, "the keyboard did not come to Go!");

    // Return brings the lock's confirmation for that folder; "Nein" ends it with nothing made.
    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Nein");
    QTest::keyClick(MainForm->windowHandle(), Qt::Key_Return);
    QVERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames()));
    QVERIFY2(driver.seen.size() == 1 && driver.seen[0].contains("\"" + folder + "\""), qPrintable(driver.seen.join("|")));
}

void StartUpTest::droppedFolderOrContainerIsChosenOnItsTab_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<int>("tab");  // -1: the drop is refused
    const QString folder = root() + "/Ablage";
    QTest::newRow("folder") << QList<QUrl>{QUrl::fromLocalFile(folder)} << 0;
    QTest::newRow("container") << QList<QUrl>{QUrl::fromLocalFile(folder + "/alt.kry")} << 1;
    QTest::newRow("a missing path, then a container")
        << QList<QUrl>{QUrl::fromLocalFile(folder + "/fehlt"), QUrl::fromLocalFile(folder + "/neu.kry")} << 1;
    QTest::newRow("not a local file") << QList<QUrl>{QUrl("https://www.rozired.example/a.kry")} << -1;
    QTest::newRow("missing") << QList<QUrl>{QUrl::fromLocalFile(folder + "/fehlt.kry")} << -1;
}

void StartUpTest::droppedFolderOrContainerIsChosenOnItsTab() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(int, tab);
    start({});
    if (QTest::currentTestFailed()) return;
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = MainForm->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm, &enter);
    QCOMPARE(enter.isAccepted(), tab >= 0);
    if (tab < 0) return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(MainForm, &drop);
    QVERIFY(drop.isAccepted());

    const QString folder = root() + "/Ablage";
    QCOMPARE(MainForm->PageControl1->currentIndex(), tab);
    if (tab == 0) {
        QCOMPARE(MainForm->JamShellTree2->SelectedFolder(), folder);
    } else {
        QCOMPARE(MainForm->JamShellTree1->SelectedFolder(), folder);
        QTRY_COMPARE(MainForm->JamShellList1->SelCount(), 1);
        QCOMPARE(QUrl::fromLocalFile(folder + "/" + MainForm->JamShellList1->ObjectName(MainForm->JamShellList1->Selected())),
                 urls.back());
    }
}

void StartUpTest::containerArgumentIsChosenAndUnlockedFromTheUnlockTab_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    const QString folder = root() + "/Ablage";
    QTest::newRow("absolute path, Return") << QStringList{folder + "/neu.kry"} << "neu.kry" << "Return";
    QTest::newRow("relative path, Go!") << QStringList{"Ablage/neu.kry"} << "neu.kry" << "Go!";
    QTest::newRow("path with dot segments, double click")
        << QStringList{"./Ablage/Sub/../alt.kry"} << "alt.kry" << "double click";
    QTest::newRow("first existing file of several")
        << QStringList{"fehlt.kry", "Ablage", "", "Ablage/alt.kry", "Ablage/neu.kry"} << "alt.kry" << "Return";
    // A renamed container is shown beside the containers, and only that file.
    QTest::newRow("named otherwise") << QStringList{"Ablage/daten.bak"} << "daten.bak" << "Return";
}

void StartUpTest::containerArgumentIsChosenAndUnlockedFromTheUnlockTab() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QString, action);
    const QString folder = root() + "/Ablage";
    const QString path = folder + "/" + name;
    start(arguments);
    if (QTest::currentTestFailed()) return;

    QCOMPARE(ContainerArgument(QStringList{"rerorezu"} + arguments), path);
    QCOMPARE(MainForm->PageControl1->currentIndex(), 1);
    // Laid out as when the user turns to the tab: the tree gets half of it.
    QCOMPARE(MainForm->DirPanel->width(), MainForm->Panel1->width() / 2);
    TJamShellTree* tree = MainForm->JamShellTree1;
    TJamShellList* list = MainForm->JamShellList1;
    QCOMPARE(tree->SelectedFolder(), folder);
    QCOMPARE(tree->model()->filePath(tree->currentIndex()), folder);
    QCOMPARE(list->folder(), folder);
    // The choice holds once the folder has loaded: the list shows the folder, the containers and a
    // file named otherwise only when it is the one chosen; notiz.txt never.
    const QStringList rows = name == "daten.bak" ? QStringList{"Sub", "alt.kry", "daten.bak", "neu.kry"}
                                                 : QStringList{"Sub", "alt.kry", "neu.kry"};
    QTRY_COMPARE(Rows(list), rows);
    QCOMPARE(list->SelCount(), 1);
    QCOMPARE(list->ObjectName(list->Selected()), name);
    QCOMPARE(list->currentIndex(), list->Selected());
    QTRY_VERIFY2(QApplication::focusWidget() == list, "the keyboard did not come to the container list");

    rz::testing::FaultyFileSystem fs;
    // Every open fails, and its message names the file the unlock opened.
    fs.add({rz::testing::Call::OpenRead, 0, ""});
    MainForm->setFileSystem(fs);
    // The container is opened before a destination is asked for: the box comes first and alone.
    ModalDriver driver;
    driver.answerMessage("Fehler", "OK");
    if (action == "Return") {
        // To the window, as a key press comes: it reaches whatever has the keyboard.
        QTest::keyClick(MainForm->windowHandle(), Qt::Key_Return);
    } else if (action == "Go!") {
        QTest::mouseClick(MainForm->windowHandle(), Qt::LeftButton, {},
                          MainForm->GoBtnArea->mapTo(MainForm, QPoint(50, 15)));
    } else {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->Selected()).center());
    }
    QVERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames()));
    QCOMPARE(driver.seen, QStringList{"Fehler: " + QString::fromStdString(rz::texts::ContainerNotOpened(path.toStdString()))});
    QCOMPARE(fs.injected(), std::vector<std::string>{"OpenRead " + path.toStdString()});
}

void StartUpTest::chosenContainerAndItsFolderStayInSightOnceTheirFoldersHaveLoaded() {
    const QString folder = root() + "/Viele/zz";
    start({folder + "/zzz.kry"});
    if (QTest::currentTestFailed()) return;
    TJamShellTree* tree = MainForm->JamShellTree1;
    TJamShellList* list = MainForm->JamShellList1;

    // The chosen rows are made first and end up last once the rows around them are sorted in.
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 81);
    QTRY_COMPARE(list->currentIndex().row(), 80);
    QCOMPARE(list->ObjectName(list->Selected()), QString("zzz.kry"));
    QTRY_VERIFY2(InSight(list, list->currentIndex()), "the chosen container did not come into sight");
    QTRY_COMPARE(tree->model()->rowCount(tree->currentIndex().parent()), 81);
    QTRY_COMPARE(tree->currentIndex().row(), 80);
    QCOMPARE(tree->SelectedFolder(), folder);
    QTRY_VERIFY2(InSight(tree, tree->currentIndex()), "the chosen folder did not come into sight");

    // Once the user scrolls, the list stays where the user put it.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QVERIFY(!InSight(list, list->currentIndex()));
    list->model()->sort(0, Qt::DescendingOrder);
    list->model()->sort(0, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    QVERIFY(!InSight(list, list->currentIndex()));
    QCOMPARE(list->ObjectName(list->Selected()), QString("zzz.kry"));
}

void StartUpTest::folderDialogShowsItsFolderAmongMany() {
    // Opened on one of many folders, which load after the dialog chose it.
    const QString folder = root() + "/Viele/d075";
    ModalDriver driver;
    driver.expect<TSelectDirDlg>("folder dialog", [&](TSelectDirDlg* dialog) {
        TJamShellTree* tree = dialog->DirList;
        QCOMPARE(tree->SelectedFolder(), folder);
        QTRY_COMPARE(tree->model()->rowCount(tree->currentIndex().parent()), 81);
        QTRY_VERIFY2(InSight(tree, tree->currentIndex()), "the dialog's folder did not come into sight");
        dialog->CancelButton->click();
    });
    QVERIFY(!TSelectDirDlg::Execute(nullptr, folder));
    QCOMPARE(driver.pending(), 0);
}

void StartUpTest::fileNamedOtherwiseStaysShownUntilTheListShowsAnotherFolder() {
    const QString folder = root() + "/Ablage";
    start({"Ablage/daten.bak"});
    if (QTest::currentTestFailed()) return;
    TJamShellList* list = MainForm->JamShellList1;
    QTRY_COMPARE(Rows(list), (QStringList{"Sub", "alt.kry", "daten.bak", "neu.kry"}));

    // News of the file from the folder's watch brings the list's filter to bear on it again: a
    // new content saved as programs save, under another name and renamed over the old file.
    tree_->write("Ablage/daten.neu", "geändert");
    std::filesystem::rename(tree_->path("Ablage/daten.neu"), tree_->path("Ablage/daten.bak"));
    QTRY_COMPARE(ShownSize(list, "daten.bak"), qint64(9));
    QCOMPARE(list->ObjectName(list->Selected()), QString("daten.bak"));

    // Up a folder and back: the list is a container list again.
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(list->folder(), root());
    QVERIFY(MainForm->JamShellTree1->selectFolder(folder));
    QTRY_COMPARE(Rows(list), (QStringList{"Sub", "alt.kry", "neu.kry"}));
}

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
