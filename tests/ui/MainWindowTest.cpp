// The main window: the press effect of the image buttons under real mouse delivery, the image
// buttons under the keyboard and to accessibility, the split of the unlock tab, the container list
// and its keys, the bottom bar, sizes and dates in German, and whole runs through the real windows:
// lock a folder, list and unlock the container, and an error that escapes.
#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCloseEvent>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FaultyFileSystem.h"
#include "ManyEntries.h"
#include "ModalDriver.h"
#include "TempTree.h"
#include "operations/LockerUi.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "ui/AboutBoxUnit.h"
#include "ui/Application.h"
#include "ui/CodeInUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/InfoFUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProFUnit.h"
#include "ui/QtLockerUi.h"
#include "ui/SelectDirDlg.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;
using rz::testing::ButtonWithText;
using rz::testing::ModalDriver;
using rz::testing::UrlCatcher;
using rz::testing::TempTree;

// Drives the main window and its dialogs with Qt Test's mouse and key events on the window handle,
// while ModalDriver answers each modal window in the order it was expected. All slots share the
// windows made once in initTestCase. init puts back the real file system and shows the main window
// again before each slot, since some slots swap in a faulty file system or close the window.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { DestroyForms(); }

    void startUpMadeEveryWindowOnceWithOnlyTheMainWindowShowing();
    void sizesAndDatesAreGermanWhateverTheDesktopsFormats();
    void saveDialogColumnsShowTheirWholeTexts();
    void pressShowsThePressedPictureWhileThePointerIsInside();
    void releaseOutsideRunsNothingAndClearsThePress();
    void rightButtonPressesUntilReleasedAndRunsNothing();
    void clickRestoresTheButtonBeforeItsActionAndEachAboutBoxIsNew();
    void tabWalksFromGoThroughThePageToTheBottomBar_data();
    void tabWalksFromGoThroughThePageToTheBottomBar();
    void spaceAndReturnOnAFocusedImageButtonRunItsAction_data();
    void spaceAndReturnOnAFocusedImageButtonRunItsAction();
    void keysElsewhereClickNoImageButton();
    void heldKeyStartsTheOperationOnce_data();
    void heldKeyStartsTheOperationOnce();
    void focusFrameShowsOnlyWhileTheKeyboardIsOnTheButton_data();
    void focusFrameShowsOnlyWhileTheKeyboardIsOnTheButton();
    void imageButtonsAreNamedButtonsToAccessibility_data();
    void imageButtonsAreNamedButtonsToAccessibility();
    void treesScrollSidewaysToDeepFolders_data();
    void treesScrollSidewaysToDeepFolders();
    void treeGetsHalfOfTheUnlockTabWhenItIsResized();
    void treeGetsHalfWhenWidthAndHeightChangeAtOnce();
    void listShowsFoldersAndContainersWhateverTheirLetterCase();
    void activatingAFolderOpensItAndTheTreeFollows();
    void nothingSelectedOrAFolderStartsNothing();
    void returnDuringANameEditStartsNothing();
    void returnOnAContainerUnlocksItFromItsOwnFolder();
    void lockThenListThenUnlockThroughTheWindows_data();
    void lockThenListThenUnlockThroughTheWindows();
    void aCancelledPasswordDialogKeepsNoPassword();
    void strongContainerNameIsCheckedBeforeAnythingElseIsAsked_data();
    void strongContainerNameIsCheckedBeforeAnythingElseIsAsked();
    void aDamagedContainerListsTheNamesReadBeforeTheDamage_data();
    void aDamagedContainerListsTheNamesReadBeforeTheDamage();
    void aContainerOfMoreEntriesThanTheListHoldsIsRefusedWithItsBox();
    void errorThatEscapesAnOperationGoesToTheGeneralErrorDisplay();
    void exceptionThatEscapesAnOperationGoesToTheGeneralErrorDisplay();
    void progressWindowIsGoneWhenAnExceptionEndsTheOperation_data();
    void progressWindowIsGoneWhenAnExceptionEndsTheOperation();
    void webSiteButtonOpensTheMakersAddress();
    void closeDuringAnOperationWaitsForItsEnd();
    void aRunningLockIsStoppedFromItsProgressWindowAndLeavesNothing_data();
    void aRunningLockIsStoppedFromItsProgressWindowAndLeavesNothing();
    void exitButtonClosesTheMainWindow();

private:
    // Mouse and key events sent to this QWindow go through the window system's path, so the widget
    // under the point or the one with the keyboard gets them, as with real input.
    QWindow* window() const { return MainForm->windowHandle(); }
    // Turns a point in the widget's own coordinates into the main window's, the coordinates that
    // events sent to window() take.
    QPoint at(QWidget* widget, QPoint point) const { return widget->mapTo(MainForm, point); }
    // Shows folder in the unlock tab and waits until its list has rows names.
    void showInList(const QString& folder, int rows);
    // Looks the name up by its full path under the list's root; the index is invalid when no such
    // entry is in the folder shown.
    QModelIndex listItem(const QString& name) const;
    // Puts the main window in front, so that the keyboard goes to it.
    void activate();
    // The control that has the keyboard: its object name, or "tab bar" for the tab bar.
    QString focusName() const;
    // Sends a key event to the control of the main window that has the keyboard, as the window does.
    void sendKey(QEvent::Type type, int key, bool autoRepeat);
    // Makes ready what the image button named does when it is clicked and sets done to the check
    // that it was done.
    void prepareAction(const QString& button, ModalDriver& driver, TempTree& tree, std::function<void()>& done);
};

namespace {

// The order matters: ClickCounter pairs its spy at position i with the name at position i, and the
// Space and Return rows are made from this list.
const char* const kImageButtons[] = {"GoBtn2Area", "GoBtnArea", "ueberbtnArea", "EndeBtnArea"};

// Counts the clicks of every image button of the main window.
struct ClickCounter {
    // Each spy counts only the click signals sent after it was made, so a counter made just before
    // the input sees only that input's clicks.
    ClickCounter() {
        for (const char* name : kImageButtons)
            spies.push_back(std::make_unique<QSignalSpy>(MainForm->findChild<TImageButton*>(name), &TImageButton::click));
    }
    int total() const {
        int sum = 0;
        // Adds the counts of all four buttons.
        for (const auto& spy : spies) sum += spy->count();
        return sum;
    }
    // Checks that the button named clicked once and every other not at all (none when empty).
    void expectOnly(const QString& button) const {
        for (size_t i = 0; i < spies.size(); ++i) {
            // An empty name matches no button, so every count must then be zero.
            const int expected = button == kImageButtons[i] ? 1 : 0;
            QVERIFY2(spies[i]->count() == expected,
                     qPrintable(QString("%1 clicked %2 times").arg(kImageButtons[i]).arg(spies[i]->count())));
        }
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

}  // namespace

// The main window must be exposed before the first mouse event, or the events would land on no
// widget.
void MainWindowTest::initTestCase() {
    PrepareApplication();
    CreateForms();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void MainWindowTest::startUpMadeEveryWindowOnceWithOnlyTheMainWindowShowing() {
    // The desktop entry that names the program and gives its windows their icon.
    QCOMPARE(QGuiApplication::desktopFileName(), QString("example.rozired.Rerorezu"));
    // The main window starts on the lock tab, index 0.
    QCOMPARE(MainForm->windowTitle(), QString("ROZIRED Rerorezu 2.0"));
    QCOMPARE(MainForm->PageControl1->currentIndex(), 0);
    // Every other window made at start-up exists and is hidden.
    const QList<QWidget*> windows{InfoForm, CodeInForm, DecodePassForm, ProForm, FehlerForm, OverrideForm, ViewForm, AboutBox};
    for (QWidget* w : windows) {
        QVERIFY(w);
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }
    // Eight distinct pointers in the set: no window stands in for another.
    QCOMPARE(QSet<QWidget*>(windows.begin(), windows.end()).size(), 8);
    // Qt's German texts are loaded for its own dialogs.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Save"), QString("S&peichern"));
}

// Runs before each slot: the file system goes back to the real one, and the window is shown again
// after a slot that closed it.
void MainWindowTest::init() {
    MainForm->setFileSystem(rz::SystemFileSystem());
    if (!MainForm->isVisible()) {
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    }
}

// Selects the folder in the unlock tab's tree; the list follows on its own and loads its rows in
// the background, so both checks retry until they hold.
void MainWindowTest::showInList(const QString& folder, int rows) {
    MainForm->PageControl1->setCurrentIndex(1);
    QVERIFY(MainForm->JamShellTree1->selectFolder(folder));
    QTRY_COMPARE(MainForm->JamShellList1->folder(), folder);
    // Counts the rows under the list's root index, the folder shown.
    QTRY_COMPARE(MainForm->JamShellList1->model()->rowCount(MainForm->JamShellList1->rootIndex()), rows);
}

QModelIndex MainWindowTest::listItem(const QString& name) const {
    auto* model = MainForm->JamShellList1->model();
    return model->index(model->rootPath() + "/" + name);
}

// Size and date must come in German even when the system locale writes them otherwise, in the list
// as in Qt's save dialog.
void MainWindowTest::sizesAndDatesAreGermanWhateverTheDesktopsFormats() {
    // The desktop's language is German, but it writes numbers and dates in American English.
    QVERIFY2(QLocale::system().toString(1.5) == "1.5", "runs with numbers and dates of a desktop other than German");
    TempTree tree;
    // 1536 bytes give 1.5 KiB, expected as "1,50 KiB"; the fixed time gives a known date text.
    tree.write("Ablage/a.kry", std::string(1536, 'x'));
    const QString folder = QString::fromStdString(tree.path("Ablage"));
    QFile file(folder + "/a.kry");
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), QFileDevice::FileModificationTime));
    file.close();
    const QStringList german{"1,50 KiB", "04.03.26 05:06"};

    showInList(folder, 1);
    const QModelIndex item = listItem("a.kry");
    // Columns 1 and 3 of the list are size and date.
    QCOMPARE((QStringList{item.siblingAtColumn(1).data().toString(), item.siblingAtColumn(3).data().toString()}), german);

    // Qt's save dialog, in its detail view.
    QFileDialog* dialog = MainForm->SaveDialog1;
    dialog->setDirectory(folder);
    // Only the detail view shows the size and date columns.
    dialog->setViewMode(QFileDialog::Detail);
    ModalDriver driver;
    // The step runs when the dialog appears during exec, which blocks until the step rejects it.
    driver.expect<QFileDialog>("save dialog", [&](QFileDialog* shown) {
        auto* view = shown->findChild<QTreeView*>("treeView");
        QVERIFY(view);
        QModelIndex row;
        // The dialog's model reads the folder in the background, so the first row is waited for.
        QTRY_VERIFY((row = view->model()->index(0, 0, view->rootIndex())).isValid());
        QCOMPARE(row.data().toString(), QString("a.kry"));
        QCOMPARE((QStringList{row.siblingAtColumn(1).data().toString(), row.siblingAtColumn(3).data().toString()}), german);
        // Qt's own texts in German.
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("Größe"));
        shown->reject();
    });
    dialog->exec();
    // Back to the list view, which later slots that open this dialog start from.
    dialog->setViewMode(QFileDialog::List);
    // No step left means the dialog really came and the checks in it ran.
    QCOMPARE(driver.pending(), 0);
}

void MainWindowTest::saveDialogColumnsShowTheirWholeTexts() {
    TempTree tree;
    // A long folder name and a file of 300000 bytes give wide name and size cells.
    tree.mkdir("Ablage/Verzeichnis mit Namen");
    tree.write("Ablage/Sicherung.kry", std::string(300000, 'x'));
    const QString folder = QString::fromStdString(tree.path("Ablage"));

    QFileDialog* dialog = MainForm->SaveDialog1;
    // Saved so the dialog goes back to its earlier view mode afterwards.
    const QFileDialog::ViewMode mode = dialog->viewMode();
    dialog->setDirectory(folder);
    dialog->setViewMode(QFileDialog::Detail);
    ModalDriver driver;
    driver.expect<QFileDialog>("save dialog", [&](QFileDialog* shown) {
        auto* view = shown->findChild<QTreeView*>("treeView");
        QVERIFY(view);
        // Both entries, the folder and the file, are loaded before the columns are measured.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
        // Size, type and date, and the German header over each, are shown whole.
        for (int column = 1; column <= 3; ++column) {
            const QString header = view->model()->headerData(column, Qt::Horizontal).toString();
            // Retried, since the columns may still be resized after the rows arrive.
            QTRY_VERIFY2(view->header()->sectionSize(column) >= view->header()->sectionSizeHint(column),
                         qPrintable("header cut: " + header));
            for (int row = 0; row < 2; ++row) {
                const QModelIndex cell = view->model()->index(row, column, view->rootIndex());
                QTRY_VERIFY2(view->header()->sectionSize(column) >= view->sizeHintForIndex(cell).width(),
                             qPrintable(QString("%1 cut: %2, %3 px of %4").arg(header, cell.data().toString())
                                            .arg(view->header()->sectionSize(column))
                                            .arg(view->sizeHintForIndex(cell).width())));
            }
        }
        // What the columns need leaves the name room and fits in the view.
        QVERIFY(view->header()->sectionSize(0) >= 100);
        // The total width of the columns fits the viewport, so nothing needs sideways scrolling.
        QVERIFY(view->header()->length() <= view->viewport()->width());
        shown->reject();
    });
    dialog->exec();
    dialog->setViewMode(mode);
    QCOMPARE(driver.pending(), 0);
}

void MainWindowTest::pressShowsThePressedPictureWhileThePointerIsInside() {
    TImageButton* button = MainForm->EndeBtnArea;
    // One point within the picture and one 20 pixels above it.
    const QPoint inside = at(button, {50, 15});
    const QPoint outside = at(button, {50, -20});

    // No press, no effect.
    QTest::mouseMove(window(), inside);
    // Moving over the button without a press changes no picture.
    QVERIFY(MainForm->EndeBtn->isVisible());
    QVERIFY(!MainForm->EndeBtnDown->isVisible());

    // A press swaps the normal picture for the pressed one and marks the button pressed.
    QTest::mousePress(window(), Qt::LeftButton, {}, inside);
    QVERIFY(!MainForm->EndeBtn->isVisible());
    QVERIFY(MainForm->EndeBtnDown->isVisible());
    QVERIFY(MainForm->isEndeBtnPressed());
    // The hidden normal picture keeps the mouse: the moves still reach its handler.
    QTest::mouseMove(window(), outside);
    // Outside, the normal picture is back, but the press is still held.
    QVERIFY(MainForm->EndeBtn->isVisible());
    QVERIFY(!MainForm->EndeBtnDown->isVisible());
    QTest::mouseMove(window(), inside);
    QVERIFY(!MainForm->EndeBtn->isVisible());
    QVERIFY(MainForm->EndeBtnDown->isVisible());
    // The last pixel row and column belong to the picture, the next ones do not.
    QTest::mouseMove(window(), at(button, {100, 29}));
    QVERIFY(MainForm->EndeBtnDown->isVisible());
    QTest::mouseMove(window(), at(button, {101, 29}));
    QVERIFY(!MainForm->EndeBtnDown->isVisible());
    QTest::mouseMove(window(), outside);
    // Released outside: the exit does not run, so the window stays visible.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, outside);
    QVERIFY(MainForm->isVisible());
}

void MainWindowTest::releaseOutsideRunsNothingAndClearsThePress() {
    TImageButton* button = MainForm->EndeBtnArea;
    const QPoint inside = at(button, {10, 10});
    const QPoint outside = at(button, {-30, 10});
    QTest::mousePress(window(), Qt::LeftButton, {}, inside);
    QTest::mouseMove(window(), outside);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, outside);
    // Moving out while pressed and releasing there cancels the click.
    QVERIFY(MainForm->isVisible());  // the exit did not run
    QVERIFY(MainForm->EndeBtn->isVisible());
    QVERIFY(!MainForm->EndeBtnDown->isVisible());
    // The press is cleared, not just hidden.
    QVERIFY(!MainForm->isEndeBtnPressed());
    // With the press cleared, coming back over the button changes nothing.
    QTest::mouseMove(window(), inside);
    QVERIFY(MainForm->EndeBtn->isVisible());
    QVERIFY(!MainForm->EndeBtnDown->isVisible());
}

void MainWindowTest::rightButtonPressesUntilReleasedAndRunsNothing() {
    TImageButton* button = MainForm->EndeBtnArea;
    const QPoint inside = at(button, {30, 12});
    // The right button shows the pressed picture as the left one does.
    QTest::mousePress(window(), Qt::RightButton, {}, inside);
    QVERIFY(MainForm->EndeBtnDown->isVisible());
    QVERIFY(MainForm->isEndeBtnPressed());
    // Released inside, yet nothing runs: only the left button clicks.
    QTest::mouseRelease(window(), Qt::RightButton, {}, inside);
    QVERIFY(MainForm->isVisible());
    QVERIFY(MainForm->EndeBtn->isVisible());
    QVERIFY(!MainForm->EndeBtnDown->isVisible());
    QVERIFY(!MainForm->isEndeBtnPressed());
}

void MainWindowTest::clickRestoresTheButtonBeforeItsActionAndEachAboutBoxIsNew() {
    // The about box CreateForms made; every click must show a new one in its place.
    TAboutBox* const startUpBox = AboutBox;
    QVERIFY(startUpBox);
    // A QPointer turns null when its box is destroyed, which the check for earlier boxes relies
    // on.
    QList<QPointer<TAboutBox>> shown;
    ModalDriver driver;
    // One step per click; each step closes its box with the box's own button.
    for (int i = 0; i < 2; ++i)
        driver.expect<TAboutBox>("about box", [&](TAboutBox* box) {
            // The action runs with the normal picture already back.
            QVERIFY(MainForm->ueberbtn->isVisible());
            QVERIFY(!MainForm->ueberBtn2->isVisible());
            QVERIFY(!MainForm->isUeberbtnPressed());
            // The global pointer names the box being shown.
            QCOMPARE(AboutBox, box);
            QVERIFY(box != startUpBox);
            for (const auto& earlier : shown) QVERIFY(!earlier);  // destroyed when it closed
            shown.append(box);
            box->BitBtn1->click();
        });
    // Each click's exec blocks until its step closes the box, so the second click comes after the
    // first box is gone.
    for (int i = 0; i < 2; ++i) QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->ueberbtnArea, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(shown.size(), 2);
    // The second box is destroyed after it closed, as the first one was.
    QVERIFY(!shown[1]);
    QVERIFY(MainForm->ueberbtn->isVisible());
    QVERIFY(!MainForm->isUeberbtnPressed());
}

void MainWindowTest::activate() {
    // Key events sent to the window reach its focused widget only while the window is active.
    MainForm->activateWindow();
    QVERIFY2(QTest::qWaitForWindowActive(MainForm), "the main window did not come to the front");
}

QString MainWindowTest::focusName() const {
    QWidget* focus = QApplication::focusWidget();
    // "(nothing)" when no widget of the application has the keyboard.
    if (!focus) return "(nothing)";
    // The tab widget's focus proxy is its tab bar.
    if (focus == MainForm->PageControl1->focusProxy()) return "tab bar";
    return focus->objectName();
}

void MainWindowTest::sendKey(QEvent::Type type, int key, bool autoRepeat) {
    // The widget the main window gives the keyboard to, even while the window is not active.
    QWidget* focus = MainForm->focusWidget();
    QVERIFY2(focus, "nothing in the main window has the keyboard");
    // Built by hand so that its autoRepeat flag can be set; its text is what Space or Return
    // types.
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r", autoRepeat);
    // Sent at once, without the window system, so the order of presses and releases is exactly as
    // written.
    QApplication::sendEvent(focus, &event);
}

// done captures driver and tree by reference, so the caller must call it while both still live.
void MainWindowTest::prepareAction(const QString& button, ModalDriver& driver, TempTree& tree,
                                   std::function<void()>& done) {
    if (button == "GoBtn2Area") {
        // The lock asks first, then offers the save dialog; cancelled there, it writes nothing.
        tree.mkdir("Daten");
        MainForm->PageControl1->setCurrentIndex(0);
        QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));
        // The question is answered "&Ja", then the save dialog is rejected, so no container is
        // made.
        driver.answerMessage("Sicherheitsabfrage", "&Ja");
        driver.expect<QFileDialog>("save dialog", [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        done = [&driver, &tree] {
            QTRY_VERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames()));
            // Only one entry is seen: nothing came after the cancelled save dialog.
            QCOMPARE(driver.seen.size(), 1);
            QVERIFY(!tree.exists("Daten.kry"));
        };
    } else if (button == "GoBtnArea") {
        // Unlock with a folder selected in the list: the list opens the folder.
        tree.mkdir("Sub");
        const QString top = QString::fromStdString(tree.path());
        showInList(top, 1);
        MainForm->JamShellList1->setCurrentIndex(listItem("Sub"));
        // The check waits until the list has opened Sub instead of unlocking anything.
        done = [top] { QTRY_COMPARE(MainForm->JamShellList1->folder(), top + "/Sub"); };
    } else if (button == "ueberbtnArea") {
        // The box is closed with its own button; done waits until that step has run.
        driver.expect<TAboutBox>("about box", [](TAboutBox* box) { box->BitBtn1->click(); });
        done = [&driver] { QTRY_VERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames())); };
    } else {
        // Any other name fails here; the exit button closes the main window, which init shows
        // again before the next slot.
        QCOMPARE(button, QString("EndeBtnArea"));
        done = [] { QTRY_VERIFY(!MainForm->isVisible()); };
    }
}

void MainWindowTest::tabWalksFromGoThroughThePageToTheBottomBar_data() {
    // Which tab is shown, and the names focusName gives, in Tab order, starting from the tab bar.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("stops");
    // The lock tab: the tab bar, Go!, the folder tree, then the bottom bar's three controls.
    QTest::newRow("lock") << 0
                          << QStringList{"tab bar", "GoBtn2Area", "JamShellTree2", "wwwBtn", "ueberbtnArea", "EndeBtnArea"};
    // The unlock tab adds its content buttons and its list between Go! and the bottom bar.
    QTest::newRow("unlock") << 1
                            << QStringList{"tab bar",       "GoBtnArea", "ShowContent",  "OpenContent", "JamShellTree1",
                                           "JamShellList1", "wwwBtn",    "ueberbtnArea", "EndeBtnArea"};
}

void MainWindowTest::tabWalksFromGoThroughThePageToTheBottomBar() {
    QFETCH(int, tab);
    QFETCH(QStringList, stops);
    MainForm->PageControl1->setCurrentIndex(tab);
    activate();
    // The walk starts on the tab bar, as after Tab from elsewhere.
    MainForm->PageControl1->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), QString("tab bar"));

    // Round once with Tab, back to the tab bar; then the other way round with Shift+Tab.
    QStringList forward, backward;
    // As many Tab presses as there are stops must come back to the tab bar.
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QTest::keyClick(window(), Qt::Key_Tab);
        forward.append(focusName());
    }
    for (qsizetype i = 0; i < stops.size(); ++i) {
        QTest::keyClick(window(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.append(focusName());
    }
    // Tab from the tab bar visits the stops after it and ends on it again: for the lock row,
    // GoBtn2Area first and "tab bar" sixth.
    QCOMPARE(forward, stops.mid(1) + stops.first(1));
    // Shift+Tab from the tab bar goes to the last stop first, EndeBtnArea, and walks the stops
    // backwards to the tab bar.
    QCOMPARE(backward, QStringList(stops.rbegin(), stops.rend()));
}

void MainWindowTest::spaceAndReturnOnAFocusedImageButtonRunItsAction_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Twelve rows: each of the four image buttons with Space, Return and keypad Enter.
    for (const char* button : kImageButtons) {
        QTest::addRow("%s Space", button) << QString(button) << int(Qt::Key_Space);
        QTest::addRow("%s Return", button) << QString(button) << int(Qt::Key_Return);
        QTest::addRow("%s Enter", button) << QString(button) << int(Qt::Key_Enter);
    }
}

void MainWindowTest::spaceAndReturnOnAFocusedImageButtonRunItsAction() {
    QFETCH(QString, button);
    QFETCH(int, key);
    TempTree tree;
    ModalDriver driver;
    std::function<void()> done;
    prepareAction(button, driver, tree, done);
    // A failed QVERIFY in prepareAction leaves only that helper, so the slot stops here itself.
    if (QTest::currentTestFailed()) return;
    auto* target = MainForm->findChild<TImageButton*>(button);
    QVERIFY(target);
    // Made after the preparation, so only the key's click is counted.
    const ClickCounter clicks;
    activate();
    target->setFocus(Qt::TabFocusReason);
    QVERIFY(target->hasFocus());

    // Space presses the button and clicks on release, as on a push button; Return and Enter click
    // when they go down.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyPress(window(), Qt::Key(key), modifiers);
    if (key == Qt::Key_Space) {
        // Between Space's press and release the pressed picture shows and nothing has clicked.
        QVERIFY(!target->pressed()->isHidden());
        QVERIFY(target->normal()->isHidden());
        QCOMPARE(clicks.total(), 0);
    }
    QTest::keyRelease(window(), Qt::Key(key), modifiers);
    // Waits for what the click does, then checks that only this button clicked, once.
    done();
    clicks.expectOnly(button);
    // After the action the normal picture is back.
    QVERIFY(!target->normal()->isHidden());
    QVERIFY(target->pressed()->isHidden());
}

void MainWindowTest::keysElsewhereClickNoImageButton() {
    // Any dialog that opened would be an action run; with nothing expected, the driver fails it.
    ModalDriver driver;
    const ClickCounter clicks;
    activate();
    for (int tab : {0, 1}) {
        MainForm->PageControl1->setCurrentIndex(tab);
        QWidget* const tree = tab == 0 ? MainForm->JamShellTree2 : MainForm->JamShellTree1;
        // On each tab, the tab bar and that tab's tree get Space, Return and keypad Enter in turn.
        for (QWidget* focus : {MainForm->PageControl1->focusProxy(), tree}) {
            focus->setFocus(Qt::TabFocusReason);
            QVERIFY(focus->hasFocus());
            QTest::keyClick(window(), Qt::Key_Space);
            QTest::keyClick(window(), Qt::Key_Return);
            QTest::keyClick(window(), Qt::Key_Enter, Qt::KeypadModifier);
        }
    }
    // An empty name: no image button may have clicked at all.
    clicks.expectOnly(QString());
    QVERIFY(MainForm->isVisible());
}

void MainWindowTest::heldKeyStartsTheOperationOnce_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

void MainWindowTest::heldKeyStartsTheOperationOnce() {
    QFETCH(int, key);
    TempTree tree;
    // An empty folder, selected in the lock tab, gives Go! something to ask about.
    tree.mkdir("Daten");
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));
    // One question only: a second one would find no step and fail the test.
    ModalDriver driver;
    // Answered "&Nein", so nothing is locked after the question.
    driver.answerMessage("Sicherheitsabfrage", "&Nein");
    const ClickCounter clicks;
    activate();
    // Go! has the keyboard, so the keys sent below go to it.
    MainForm->GoBtn2Area->setFocus(Qt::TabFocusReason);

    // A held key: its first press, the repeats (each a release and a press, as X11 sends them;
    // Wayland sends the presses only), and the release.
    sendKey(QEvent::KeyPress, key, false);
    // Three repeats, each a release and a press with autoRepeat set; none of them may start a
    // second operation.
    for (int i = 0; i < 3; ++i) {
        sendKey(QEvent::KeyRelease, key, true);
        sendKey(QEvent::KeyPress, key, true);
    }
    // During the repeats of Space, Go! still shows its pressed picture.
    if (key == Qt::Key_Space) QVERIFY(!MainForm->GoBtn2Down->isHidden());
    // The final release: Space clicks here, while Return clicked on its first press.
    sendKey(QEvent::KeyRelease, key, false);
    QCOMPARE(driver.pending(), 0);
    // One question only, and one click of Go!.
    QCOMPARE(driver.seen.size(), 1);
    clicks.expectOnly("GoBtn2Area");
    // The normal picture is back after the operation.
    QVERIFY(!MainForm->GoBtn2->isHidden());
}

void MainWindowTest::focusFrameShowsOnlyWhileTheKeyboardIsOnTheButton_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void MainWindowTest::focusFrameShowsOnlyWhileTheKeyboardIsOnTheButton() {
    QFETCH(bool, dark);
    // The palette in use now, put back by the guard whenever the slot ends, a failed check
    // included.
    const QPalette light = QApplication::palette();
    const auto restore = qScopeGuard([light] { rz::testing::UsePalette(light); });
    if (dark) rz::testing::UsePalette(rz::testing::DarkPalette(light));
    TImageButton* go = MainForm->GoBtn2Area;
    MainForm->PageControl1->setCurrentIndex(0);
    activate();
    MainForm->JamShellTree2->setFocus(Qt::TabFocusReason);
    // Go! with the keyboard on the tree: no frame yet.
    const QImage plain = go->grab().toImage();
    // At a ratio of 1 a pixel of the image is a pixel of the widget, so the ring's coordinates can
    // be used on the image.
    QCOMPARE(plain.devicePixelRatio(), 1.0);

    // Shift+Tab from the tree: a frame on Go!, a ring a little inside the picture's edge that
    // stands out from the picture under it; the rest of the picture stays as it was.
    QTest::keyClick(window(), Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(go->hasFocus());
    const QImage framed = go->grab().toImage();
    QCOMPARE(framed.size(), plain.size());
    // The frame's rectangle must lie at least 2 pixels inside the picture's edge.
    const QRect ring = go->focusFrameRect();
    QVERIFY(QRect(QPoint(2, 2), plain.size() - QSize(4, 4)).contains(ring));
    int onRing = 0;
    int standingOut = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            // A pixel is on the ring when it lies on the outline of that rectangle.
            const bool ringPixel = ring.contains(x, y) &&
                                   (x == ring.left() || x == ring.right() || y == ring.top() || y == ring.bottom());
            if (!ringPixel) {
                // Any change off the ring fails the slot at once.
                if (framed.pixel(x, y) != plain.pixel(x, y))
                    QFAIL(qPrintable(QString("the picture changed outside the frame at %1,%2").arg(x).arg(y)));
                continue;
            }
            ++onRing;
            // A pixel stands out when its grey differs by 64 or more from the picture's grey
            // there.
            if (std::abs(qGray(framed.pixel(x, y)) - qGray(plain.pixel(x, y))) >= 64) ++standingOut;
        }
    // At least two fifths of the ring must stand out: of 200 ring pixels, 80 or more.
    QVERIFY2(standingOut * 5 >= onRing * 2,
             qPrintable(QString("%1 of %2 pixels of the frame stand out").arg(standingOut).arg(onRing)));

    // The keyboard moves on: the frame goes.
    QTest::keyClick(window(), Qt::Key_Tab);
    QCOMPARE(focusName(), QString("JamShellTree2"));
    // The picture is exactly as before once the frame has gone.
    QCOMPARE(go->grab().toImage(), plain);

    // A click leaves the keyboard where it was, so no frame is drawn on the button clicked.
    const QImage ueber = MainForm->ueberbtnArea->grab().toImage();
    ModalDriver driver;
    driver.expect<TAboutBox>("about box", [](TAboutBox* box) { box->BitBtn1->click(); });
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->ueberbtnArea, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    // The keyboard stays on the tree after the click.
    QCOMPARE(MainForm->focusWidget(), MainForm->JamShellTree2);
    // The clicked button's picture is unchanged, so no frame was drawn on it.
    QCOMPARE(MainForm->ueberbtnArea->grab().toImage(), ueber);
}

void MainWindowTest::imageButtonsAreNamedButtonsToAccessibility_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    // Named by the text of their pictures.
    QTest::newRow("Go! to lock") << "GoBtn2Area" << "Go!";
    QTest::newRow("Go! to unlock") << "GoBtnArea" << "Go!";
    QTest::newRow("Ueber") << "ueberbtnArea" << "Ueber";
    QTest::newRow("Ende") << "EndeBtnArea" << "Ende";
}

void MainWindowTest::imageButtonsAreNamedButtonsToAccessibility() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    auto* target = MainForm->findChild<TImageButton*>(button);
    QVERIFY(target);
    // The interface a screen reader sees for the button.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    // The name comes from the text of the picture; the description equals the tooltip, which must
    // not be empty.
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY(!target->toolTip().isEmpty());
    QCOMPARE(accessible->text(QAccessible::Description), target->toolTip());
    // Focusable, so a screen reader user can reach it with the keyboard.
    QVERIFY(accessible->state().focusable);

    // Its press action is a click.
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions);
    // The press action must be offered before it is used.
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    TempTree tree;
    ModalDriver driver;
    std::function<void()> done;
    // The same preparations as for a key, so that the action's effect can be waited for.
    prepareAction(button, driver, tree, done);
    if (QTest::currentTestFailed()) return;
    const ClickCounter clicks;
    // Pressed as a screen reader would press it; it must click only this button, once.
    actions->doAction(QAccessibleActionInterface::pressAction());
    done();
    clicks.expectOnly(button);
}

void MainWindowTest::treesScrollSidewaysToDeepFolders_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tree");
    QTest::newRow("lock") << 0 << "JamShellTree2";
    QTest::newRow("unlock") << 1 << "JamShellTree1";
}

void MainWindowTest::treesScrollSidewaysToDeepFolders() {
    QFETCH(int, tab);
    QFETCH(QString, tree);
    TempTree folders;
    // Four levels, the last with a name too long for either tree.
    const std::string deep = "ordner-eins/ordner-zwei/ordner-drei/ordner-vier/ordner-mit-einem-langen-namen-der-in-keinen-baum-ganz-passt";
    folders.mkdir(deep);
    MainForm->PageControl1->setCurrentIndex(tab);
    auto* view = MainForm->findChild<TJamShellTree*>(tree);
    QVERIFY(view);
    QVERIFY(view->selectFolder(QString::fromStdString(folders.path(deep))));
    // The names are shown whole, and what does not fit the view is reached by scrolling sideways.
    const auto* items = static_cast<const QAbstractItemView*>(view);
    // Retried, since the column widens as the tree expands to the deep folder.
    QTRY_VERIFY2(view->columnWidth(0) >= items->sizeHintForColumn(0),
                 qPrintable(QString("column %1 px, names %2 px").arg(view->columnWidth(0)).arg(items->sizeHintForColumn(0))));
    // A precondition: without names wider than the view there would be nothing to scroll.
    QVERIFY2(items->sizeHintForColumn(0) > view->viewport()->width(), "the names fit the view without scrolling");
    QTRY_VERIFY2(view->horizontalScrollBar()->isVisible() && view->horizontalScrollBar()->maximum() > 0,
                 "no horizontal scroll bar");
    // The scroll range ends exactly at the column's end.
    QCOMPARE(view->horizontalScrollBar()->maximum(), view->columnWidth(0) - view->viewport()->width());
    // The deep folder's row starts in the view, its branch included.
    const QModelIndex folder = view->currentIndex();
    // The row's left edge minus one indentation is the start of its branch; it must be in the view
    // and in its left half.
    QTRY_VERIFY2(view->visualRect(folder).left() - view->indentation() >= 0 &&
                     view->visualRect(folder).left() < view->viewport()->width() / 2,
                 qPrintable(QString("the deep folder's row starts at %1 px").arg(view->visualRect(folder).left())));

    // A folder near the top: the view goes back to its left edge, every branch above in sight.
    QVERIFY(view->selectFolder(QString::fromStdString(folders.path())));
    QTRY_COMPARE(view->horizontalScrollBar()->value(), 0);

    // Short names only: nothing to scroll, and the selected row is marked across the view.
    view->collapseAll();
    // With short names the column fills at least the whole view, so the selected row is marked
    // across it.
    QTRY_VERIFY2(view->columnWidth(0) >= view->viewport()->width(),
                 qPrintable(QString("column %1 px, view %2 px").arg(view->columnWidth(0)).arg(view->viewport()->width())));
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    // Back to the lock tab, where later slots start.
    MainForm->PageControl1->setCurrentIndex(0);
}

void MainWindowTest::treeGetsHalfOfTheUnlockTabWhenItIsResized() {
    MainForm->PageControl1->setCurrentIndex(1);
    QTRY_VERIFY(MainForm->Panel2->isVisible());
    // On the unlock tab the tree takes half of Panel1.
    QCOMPARE(MainForm->DirPanel->width(), MainForm->Panel1->width() / 2);

    // Grows or shrinks the window by what Panel1 lacks of 405 pixels.
    MainForm->resize(MainForm->width() + 405 - MainForm->Panel1->width(), MainForm->height());
    QTRY_COMPARE(MainForm->Panel1->width(), 405);
    QCOMPARE(MainForm->Panel2->width(), 405);
    // Half of 405 in whole pixels is 202; the list starts 3 pixels after it, at 205.
    QCOMPARE(MainForm->DirPanel->width(), 202);
    QCOMPARE(MainForm->JamShellList1->x(), 205);

    // A border dragged with the splitter holds until the next change of size.
    const QPoint grip = at(MainForm->Splitter1, {1, 40});
    QTest::mousePress(window(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(window(), grip + QPoint(-52, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, grip + QPoint(-52, 0));
    // Dragged 52 pixels left: the tree is 202 − 52 = 150 wide, and the list starts at 153.
    QCOMPARE(MainForm->DirPanel->width(), 150);
    QCOMPARE(MainForm->JamShellList1->x(), 153);
    // One pixel wider: Panel1 is 406, and the tree is back at half, 203, not at the dragged width.
    MainForm->resize(MainForm->width() + 1, MainForm->height());
    QTRY_COMPARE(MainForm->Panel1->width(), 406);
    QCOMPARE(MainForm->DirPanel->width(), 203);
    // Back to 622 by 476.
    MainForm->resize(622, 476);
}

void MainWindowTest::treeGetsHalfWhenWidthAndHeightChangeAtOnce() {
    MainForm->PageControl1->setCurrentIndex(1);
    QTRY_VERIFY(MainForm->Panel2->isVisible());
    const QSize normal = MainForm->size();
    // Both panels equal, the tree half of Panel2, the list 3 pixels after the tree.
    const auto split = [] {
        QCOMPARE(MainForm->Panel1->width(), MainForm->Panel2->width());
        QCOMPARE(MainForm->DirPanel->width(), MainForm->Panel2->width() / 2);
        QCOMPARE(MainForm->JamShellList1->x(), MainForm->Panel2->width() / 2 + 3);
    };
    // Larger in both directions, smaller in both, then back to the start size.
    for (const QSize change : {QSize(300, 200), QSize(-120, -60), QSize(0, 0)}) {
        MainForm->resize(normal + change);
        QTRY_COMPARE(MainForm->size(), normal + change);
        split();
    }
    // Maximised, the window is wider and taller than before, and the split still holds.
    MainForm->showMaximized();
    QTRY_VERIFY(MainForm->width() > normal.width() && MainForm->height() > normal.height());
    split();
    MainForm->showNormal();
    QTRY_COMPARE(MainForm->size(), normal);
    split();

    // A border dragged with the splitter holds while only the height changes.
    const QPoint grip = at(MainForm->Splitter1, {1, 40});
    QTest::mousePress(window(), Qt::LeftButton, {}, grip);
    QTest::mouseMove(window(), grip + QPoint(-40, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, grip + QPoint(-40, 0));
    const int dragged = MainForm->DirPanel->width();
    // Dragged 40 pixels left of the half.
    QCOMPARE(dragged, MainForm->Panel2->width() / 2 - 40);
    // Only the height changes: the dragged width holds, unlike after a change of width.
    MainForm->resize(normal + QSize(0, 80));
    QTRY_COMPARE(MainForm->size(), normal + QSize(0, 80));
    QCOMPARE(MainForm->DirPanel->width(), dragged);
    MainForm->resize(normal);
    QTRY_COMPARE(MainForm->size(), normal);
}

void MainWindowTest::listShowsFoldersAndContainersWhateverTheirLetterCase() {
    TempTree tree;
    // Three containers in three letter cases, two other files and a folder whose name ends in
    // .txt.
    tree.write("a.kry", "x");
    tree.write("B.KRY", "x");
    tree.write("c.Kry", "x");
    tree.write("d.txt", "x");
    tree.write("e.kry.txt", "x");
    tree.mkdir("Ordner.txt");
    // Four rows: the three containers and the folder; d.txt and e.kry.txt are not listed.
    showInList(QString::fromStdString(tree.path()), 4);
    for (const QString name : {"a.kry", "B.KRY", "c.Kry", "Ordner.txt"}) QVERIFY2(listItem(name).isValid(), qPrintable(name));
    // Listed as a folder despite its .txt ending.
    QVERIFY(MainForm->JamShellList1->isFolder(listItem("Ordner.txt")));
    // A container's type is named even where the system's type database does not know it.
    const auto type = [&](const QString& name) { return listItem(name).siblingAtColumn(2).data().toString(); };
    QCOMPARE(type("a.kry"), QString("Rerorezu"));
    QCOMPARE(type("B.KRY"), QString("Rerorezu"));
    // The name is given with its letters as they are.
    QCOMPARE(MainForm->JamShellList1->ObjectName(listItem("B.KRY")), QString("B.KRY"));
}

void MainWindowTest::activatingAFolderOpensItAndTheTreeFollows() {
    TempTree tree;
    tree.write("Sub/x.kry", "x");
    tree.write("Sub/Tiefer/y.kry", "x");
    const QString top = QString::fromStdString(tree.path());
    // The top folder shows one row, Sub.
    showInList(top, 1);
    TJamShellList* list = MainForm->JamShellList1;

    // Double click.
    list->setCurrentIndex(listItem("Sub"));
    // A double click in the middle of Sub's row.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(listItem("Sub")).center());
    QTRY_COMPARE(list->folder(), top + "/Sub");
    QCOMPARE(MainForm->JamShellTree1->SelectedFolder(), top + "/Sub");
    // Sub holds x.kry and Tiefer: two rows.
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);

    // Return, and Go!: the list opens the folder, nothing is unlocked.
    list->setCurrentIndex(listItem("Tiefer"));
    list->setFocus();
    // Return on a folder opens it, and the tree follows.
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(list->folder(), top + "/Sub/Tiefer");
    QCOMPARE(MainForm->JamShellTree1->SelectedFolder(), top + "/Sub/Tiefer");
    // Backspace goes up a level at once, no waiting needed.
    QTest::keyClick(list, Qt::Key_Backspace);
    QCOMPARE(list->folder(), top + "/Sub");
    QCOMPARE(MainForm->JamShellTree1->SelectedFolder(), top + "/Sub");

    showInList(top, 1);
    list->setCurrentIndex(listItem("Sub"));
    // Go! with a folder current opens that folder, and no dialog is left open.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtnArea, {50, 15}));
    QTRY_COMPARE(list->folder(), top + "/Sub");
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::nothingSelectedOrAFolderStartsNothing() {
    TempTree tree;
    tree.write("a.kry", "x");
    tree.mkdir("Sub");
    const QString top = QString::fromStdString(tree.path());
    // Two rows: a.kry and Sub.
    showInList(top, 2);
    TJamShellList* list = MainForm->JamShellList1;
    list->clearSelection();
    QCOMPARE(list->SelCount(), 0);

    // Any dialog that opened would block here; none may.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtnArea, {50, 15}));
    MainForm->JamShellList1DblClick();
    MainForm->ShowContent->click();
    // Passed by reference: the handler sets it to 0 when it takes the key, as the check below
    // shows.
    char key = 13;
    MainForm->JamShellList1KeyPress(key);
    QCOMPARE(key, char(0));
    // With a folder current, the content button does not open it: the list still shows the top
    // folder.
    list->setCurrentIndex(listItem("Sub"));
    MainForm->ShowContent->click();
    QCOMPARE(list->folder(), top);
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::returnDuringANameEditStartsNothing() {
    TempTree tree;
    tree.write("alt.kry", "x");
    const QString top = QString::fromStdString(tree.path());
    showInList(top, 1);
    TJamShellList* list = MainForm->JamShellList1;
    list->setCurrentIndex(listItem("alt.kry"));
    list->setFocus();
    // F2 starts editing the name of the current row.
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(list->isEditing());
    char key = 13;
    MainForm->JamShellList1KeyPress(key);
    // While a name is edited, Return stays 13 so that the editor gets it.
    QCOMPARE(key, char(13));  // left to the edit

    auto* editor = list->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText("neu.kry");
    QTest::keyClick(editor, Qt::Key_Return);
    // The name is changed on disk, and nothing else opened.
    QTRY_VERIFY(tree.exists("neu.kry"));
    QVERIFY(!QApplication::activeModalWidget());
}

void MainWindowTest::returnOnAContainerUnlocksItFromItsOwnFolder() {
    TempTree tree;
    // Named like a container, but not one.
    tree.write("Ablage/kein.kry", "not a container");
    const QString folder = QString::fromStdString(tree.path("Ablage"));
    showInList(folder, 1);
    MainForm->JamShellList1->setCurrentIndex(listItem("kein.kry"));
    MainForm->JamShellList1->setFocus();

    // A file that is no container is said to be none before a folder is asked for.
    ModalDriver driver;
    // The error box is answered "OK"; seen then holds its caption and text.
    driver.answerMessage("Fehler", "OK");
    QTest::keyClick(MainForm->JamShellList1, Qt::Key_Return);
    QCOMPARE(driver.pending(), 0);
    // The error is the only window: no folder dialog came before it.
    QCOMPARE(driver.seen, QStringList{"Fehler: Diese Datei ist keine Rerorezu-Datei."});
}

void MainWindowTest::lockThenListThenUnlockThroughTheWindows_data() {
    QTest::addColumn<bool>("strong");
    QTest::newRow("Rerorezu") << false;
    QTest::newRow("stark verschlüsselt") << true;
}

void MainWindowTest::lockThenListThenUnlockThroughTheWindows() {
    QFETCH(bool, strong);
    // The extension the container must end up with.
    const QString ext = strong ? ".kryx" : ".kry";
    TempTree tree;
    // A plain file, a larger one, an empty one in a deeper folder, and names with umlauts.
    tree.write("Daten/a.txt", "erste Datei");
    tree.write("Daten/Briefe/b.txt", rz::testing::PatternBytes(10000, 3));
    tree.write("Daten/Briefe/2003/leer.txt", "");
    tree.write("Daten/Umlaute äöü/ß.txt", "ß");
    tree.mkdir("Ablage");
    const QString source = QString::fromStdString(tree.path("Daten"));
    const QString store = QString::fromStdString(tree.path("Ablage"));
    // A folder that does not exist yet, for the unlock at the end.
    const QString target = QString::fromStdString(tree.path("Ziel/Neu"));

    // Lock: select the folder in the lock tab and press Go!.
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(source));
    ModalDriver driver;
    driver.expectMessage("Sicherheitsabfrage", [&](QMessageBox* box) {
        // The box's text is compared without its U+2060 word joiners.
        QCOMPARE(QString(box->text()).remove(QChar(0x2060)), "Wollen Sie das Verzeichnis \"" + source +
                                  "\" und alle Unterverzeichnisse in einen Rerorezu einschließen?");
        ButtonWithText(box, "&Ja")->click();
    });
    driver.expect<QFileDialog>("save dialog", [&](QFileDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Rerorezu anlegen"));
        // The designed file type first and chosen; strong containers second.
        QCOMPARE(dialog->nameFilters(), (QStringList{"Rerorezu (*.kry)", "Rerorezu, stark verschlüsselt (*.kryx)"}));
        QCOMPARE(dialog->selectedNameFilter(), QString("Rerorezu"));  // shown without the pattern
        // The name offered is the folder's path with ".kry".
        QCOMPARE(dialog->selectedFiles().value(0), source + ".kry");
        if (strong) {
            // Chosen as the user chooses it, in the file type box: the name follows.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(types);
            // Down in the type box chooses the strong type; the offered name and the default
            // suffix change with it.
            QTest::keyClick(types, Qt::Key_Down);
            QCOMPARE(dialog->selectedFiles().value(0), source + ".kryx");
            QCOMPARE(dialog->defaultSuffix(), QString("kryx"));
        }
        // Typed without an extension: the dialog adds ".kry".
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        // A name without an extension: the default suffix is added, ".kry" or ".kryx" as the type
        // chosen.
        name->setText(store + "/Sicherung");
        static_cast<QDialog*>(dialog)->accept();
    });
    driver.expect<TCodeInForm>("new password", [](TCodeInForm* form) {
        // Both password fields start empty.
        QVERIFY(form->CodeEdit1->text().isEmpty());
        QVERIFY(form->CodeEdit2->text().isEmpty());
        form->CodeEdit1->insert("Sesam öffne dich");
        form->CodeEdit2->insert("Sesam öffne dich");
        form->BitBtn1->click();
    });
    driver.answerMessage("Erfolgsmeldung", "OK");
    // One click on Go! runs the whole chain; each window is answered by its step in order.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtn2Area, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    // On failure, the folder's entries are listed.
    QVERIFY2(tree.exists("Ablage/Sicherung" + ext.toStdString()), qPrintable(QDir(store).entryList().join(", ")));
    // The format follows the name: the strong one begins with its own magic.
    QCOMPARE(rz::testing::ReadFile(tree.path("Ablage/Sicherung" + ext.toStdString())).substr(0, 4),
             strong ? std::string("\x89KRY") : std::string("\xCA\xFF\x00\x00", 4));
    // The list of files to lock is emptied after the lock.
    QVERIFY(MainForm->Dateien.empty());
    QVERIFY(!ProForm->isVisible());
    // The progress window is gone, its bar at 100.
    QCOMPARE(ProForm->ProgressBar1->value(), 100);

    // List: the content button on the container in the unlock tab.
    showInList(store, 1);
    // The new container is current in the list of Ablage.
    MainForm->JamShellList1->setCurrentIndex(listItem("Sicherung" + ext));
    driver.expect<TDecodePassForm>("password", [](TDecodePassForm* form) {
        form->CodeEdit->insert("Sesam öffne dich");
        // Return in the password field confirms it.
        QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    });
    // From the list: two names picked with the mouse (the second with Ctrl) taken out, then, for a
    // KRY container, a strong one made of it; the password is not asked again for either.
    const std::string containerBytes = rz::testing::ReadFile(tree.path("Ablage/Sicherung" + ext.toStdString()));
    tree.mkdir("Auswahl");
    QStringList names;
    std::map<std::string, std::string> picked;
    driver.expect<TViewForm>("names", [&](TViewForm* form) {
        names = rz::testing::ShownRows(form->ListBox1);
        QVERIFY(!form->ExtractBtn->isEnabled());  // nothing picked yet
        QCOMPARE(form->ConvertBtn->isVisible(), !strong);
        // Finds the row by its shown text and clicks its middle with the keys given.
        const auto click = [&](const QString& row, Qt::KeyboardModifiers keys) {
            const int at = int(rz::testing::ShownRows(form->ListBox1).indexOf(row));
            QVERIFY(at >= 0);
            QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, keys,
                              form->ListBox1->visualRect(form->Rows->index(at)).center());
        };
        // A file and a folder, which takes what is below it.
        click("a.txt", {});
        // The folder row, added with Ctrl: two rows are picked.
        click("Briefe\\2003\\", Qt::ControlModifier);
        QCOMPARE(form->selectedRows().size(), std::size_t{2});
        // What taking out must write: a.txt, and leer.txt from below the folder picked.
        for (const std::string name : {"a.txt", "Briefe/2003/leer.txt"})
            picked[name] = rz::testing::ReadFile(tree.path("Daten/" + name));
        QVERIFY(form->ExtractBtn->isEnabled());
        form->ExtractBtn->click();
    });
    driver.expect<TSelectDirDlg>("folder for the picked names", [&](TSelectDirDlg* dialog) {
        dialog->DirEdit->setText(QString::fromStdString(tree.path("Auswahl")));
        dialog->OKButton->click();
    });
    driver.answerMessage("Erfolgsmeldung", "OK");
    if (!strong) {
        // A KRY container is then made into a strong one from the list.
        driver.expect<TViewForm>("names after taking out", [](TViewForm* form) {
            // The keyboard is back on the list, so that Return does not take out the names again.
            QCOMPARE(form->focusWidget(), form->ListBox1);
            form->ConvertBtn->click();
        });
        driver.expect<QFileDialog>("save dialog of the strong container", [&](QFileDialog* dialog) {
            // The strong container is offered beside the old one, with only the strong type.
            QCOMPARE(dialog->selectedFiles().value(0), store + "/Sicherung.kryx");
            QCOMPARE(dialog->defaultSuffix(), QString("kryx"));
            QCOMPARE(dialog->nameFilters(), QStringList{"Rerorezu, stark verschlüsselt (*.kryx)"});
            static_cast<QDialog*>(dialog)->accept();
        });
        driver.expect<TCodeInForm>("new password of the strong container", [](TCodeInForm* form) {
            form->CodeEdit1->insert("neu");
            form->CodeEdit2->insert("neu");
            form->BitBtn1->click();
        });
        driver.expectMessage("Erfolgsmeldung", [&](QMessageBox* box) {
            // The box says the old container is still there, unchanged.
            QVERIFY(box->text().contains("ist unverändert noch vorhanden"));
            ButtonWithText(box, "OK")->click();
        });
    } else {
        // A strong container gets a new password from the list: the new-password dialog only, and
        // the list's next work opens it with the new one.
        driver.expect<TViewForm>("names after taking out", [](TViewForm* form) {
            QVERIFY(form->PasswordBtn->isVisible());
            form->PasswordBtn->click();
        });
        driver.expect<TCodeInForm>("new password of the container", [](TCodeInForm* form) {
            QCOMPARE(form->windowTitle(), QString("Neues Paßwort festlegen"));
            form->CodeEdit1->insert("Neues Paßwort");
            form->CodeEdit2->insert("Neues Paßwort");
            form->BitBtn1->click();
        });
        driver.expectMessage("Erfolgsmeldung", [](QMessageBox* box) {
            QCOMPARE(box->text(), QString("Das Paßwort des Rerorezues wurde geändert. Das alte Paßwort öffnet ihn nicht mehr."));
            ButtonWithText(box, "OK")->click();
        });
        tree.mkdir("Nochmal");
        // After the new password, a.txt is taken out again into Nochmal, without the password
        // being asked.
        driver.expect<TViewForm>("names after the new password", [](TViewForm* form) {
            QCOMPARE(form->focusWidget(), form->ListBox1);
            const int at = int(rz::testing::ShownRows(form->ListBox1).indexOf("a.txt"));
            QVERIFY(at >= 0);
            // Only a.txt is current and selected.
            form->ListBox1->selectionModel()->setCurrentIndex(form->Rows->index(at), QItemSelectionModel::ClearAndSelect);
            form->ExtractBtn->click();
        });
        driver.expect<TSelectDirDlg>("folder after the new password", [&](TSelectDirDlg* dialog) {
            dialog->DirEdit->setText(QString::fromStdString(tree.path("Nochmal")));
            dialog->OKButton->click();
        });
        driver.answerMessage("Erfolgsmeldung", "OK");
    }
    driver.expect<TViewForm>("names, closed", [](TViewForm* form) {
        // Return where the keyboard is after the last button's work: OK, as drawn.
        QCOMPARE(form->focusWidget(), form->ListBox1);
        QTest::keyClick(form->focusWidget(), Qt::Key_Return);
    });
    // A click on the content button starts the listing chain; the driver answers each window in
    // turn.
    QTest::mouseClick(MainForm->ShowContent, Qt::LeftButton);
    QCOMPARE(driver.pending(), 0);
    // In a file manager's order, whatever the container's.
    QCOMPARE(names, (QStringList{"Briefe\\", "Briefe\\2003\\", "Briefe\\2003\\leer.txt", "Briefe\\b.txt",
                                 "Umlaute äöü\\", "Umlaute äöü\\ß.txt", "a.txt"}));
    // The lock's save dialog offers both types again.
    QCOMPARE(MainForm->SaveDialog1->nameFilters().size(), 2);
    // The password field holds nothing after the list is closed.
    QVERIFY(DecodePassForm->CodeEdit->text().isEmpty());
    // Taking out wrote exactly the files picked.
    QCOMPARE(rz::testing::ReadTree(tree.path("Auswahl")), picked);
    if (strong) {
        QCOMPARE(rz::testing::ReadTree(tree.path("Nochmal")),
                 (std::map<std::string, std::string>{{"a.txt", picked["a.txt"]}}));
        // Only a key slot was written.
        QCOMPARE(rz::testing::ReadFile(tree.path("Ablage/Sicherung.kryx")).size(), containerBytes.size());
    } else {
        // A KRY container is byte for byte as before making the strong one.
        QCOMPARE(rz::testing::ReadFile(tree.path("Ablage/Sicherung" + ext.toStdString())), containerBytes);
    }
    QCOMPARE(tree.exists("Ablage/Sicherung.kryx"), true);

    // Unlock: Go! on the container, into a folder that does not exist yet.
    driver.expect<TSelectDirDlg>("folder dialog", [&](TSelectDirDlg* dialog) {
        dialog->DirEdit->setText(target);
        dialog->OKButton->click();
    });
    // A confirmation is answered "&Ja" before the password is asked.
    driver.answerMessage("Bestätigung", "&Ja");
    driver.expect<TDecodePassForm>("password", [strong](TDecodePassForm* form) {
        // The strong container opens with its new password only.
        form->CodeEdit->insert(strong ? "Neues Paßwort" : "Sesam öffne dich");
        form->BitBtn1->click();
    });
    driver.answerMessage("Erfolgsmeldung", "OK");
    // Go! on the container still current in the list.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtnArea, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(driver.seen.last(), QString("Erfolgsmeldung: Die Dateien wurden erfolgreich aus dem Rerorezu geholt."));
    QCOMPARE(FehlerForm->ListBox1->count(), 0);
    // The unlocked tree equals the tree locked.
    QCOMPARE(rz::testing::ReadTree(tree.path("Ziel/Neu")), rz::testing::ReadTree(tree.path("Daten")));
}

void MainWindowTest::strongContainerNameIsCheckedBeforeAnythingElseIsAsked_data() {
    // The steps of the save dialog of a strong container made of Ablage/alt.kryx (a KRY container of
    // that name): "type NAME" in the dialog, "cancel" it, "box CAPTION BUTTON" for a box that comes;
    // then the name chosen ("" for none).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("chosen");
    // "neu" gets ".kryx".
    QTest::newRow("typed without an extension") << QStringList{"type neu"} << "neu.kryx";
    // The other extension counts as part of the name: ".kryx" is still added.
    QTest::newRow("typed with the other one") << QStringList{"type neu.kry"} << "neu.kry.kryx";
    // A name that already ends in ".kryx", in any letter case, keeps it and its letters.
    QTest::newRow("letter case kept") << QStringList{"type Neu.KRYX"} << "Neu.KRYX";
    // A file of that name exists: the overwrite question is answered "&Ja".
    QTest::newRow("a file there, replaced") << QStringList{"type da", "box Rerorezu anlegen &Ja"} << "da.kryx";
    // Not replaced: the dialog comes again, and a new name is typed.
    QTest::newRow("a file there, not replaced: the dialog again")
        << QStringList{"type da", "box Rerorezu anlegen &Nein", "type neu"} << "neu.kryx";
    // The old container itself is refused, and the dialog then cancelled: no name.
    QTest::newRow("the old container: refused before the overwrite question, the dialog again")
        << QStringList{"type alt.kryx", "box Fehler OK", "cancel"} << "";
    // Another name for the same file is refused as well.
    QTest::newRow("a link to the old container: refused")
        << QStringList{"type verweis", "box Fehler OK", "type neu"} << "neu.kryx";
}

void MainWindowTest::strongContainerNameIsCheckedBeforeAnythingElseIsAsked() {
    QFETCH(QStringList, steps);
    QFETCH(QString, chosen);
    TempTree tree;
    tree.write("Ablage/alt.kryx", "alt");
    tree.write("Ablage/da.kryx", "da");
    // A hard link: one file under two names.
    QVERIFY(::link(tree.path("Ablage/alt.kryx").c_str(), tree.path("Ablage/verweis.kryx").c_str()) == 0);
    const QString store = QString::fromStdString(tree.path("Ablage"));
    ModalDriver driver;
    QStringList boxes;
    // Each step becomes one expected window, in the order of the list.
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        if (words[0] == "box") {
            // "box Rerorezu anlegen &Ja" has four words: the caption is "Rerorezu anlegen", the
            // button "&Ja"; "box Fehler OK" has three: caption "Fehler", button "OK".
            driver.expectMessage(words[1] + (words.size() > 3 ? " " + words[2] : QString()), [&, words](QMessageBox* box) {
                boxes.append(box->windowTitle());
                ButtonWithText(box, words.last())->click();
            });
            continue;
        }
        // Captures by value, since the step runs after the loop has ended.
        driver.expect<QFileDialog>(step, [=](QFileDialog* dialog) {
            QCOMPARE(dialog->nameFilters(), QStringList{"Rerorezu, stark verschlüsselt (*.kryx)"});
            if (words[0] == "cancel") {
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(store + "/" + words[1]);
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    // Asked directly, with no main window involved; the same path is given twice, as the container
    // made from and the old one.
    QtLockerUi ui;
    const auto name = ui.chooseStrongContainerName(tree.path("Ablage/alt.kryx"), tree.path("Ablage/alt.kryx"));
    QCOMPARE(driver.pending(), 0);
    // No name exactly when the row expects none; else the full path in Ablage.
    QCOMPARE(name ? QString::fromStdString(*name) : QString(), chosen.isEmpty() ? QString() : store + "/" + chosen);
    // The refusal speaks of the old container, before any other question.
    for (const QString& seen : driver.seen)
        if (seen.startsWith("Fehler"))
            QCOMPARE(seen, "Fehler: " + QString::fromStdString(rz::texts::kConvertOverOld));
    // Nothing is written by choosing a name.
    QCOMPARE(rz::testing::ReadFile(tree.path("Ablage/da.kryx")), std::string("da"));
    // The main window's save dialog still has its two types.
    QCOMPARE(MainForm->SaveDialog1->nameFilters().size(), 2);
}

void MainWindowTest::aDamagedContainerListsTheNamesReadBeforeTheDamage_data() {
    QTest::addColumn<bool>("strong");
    QTest::addColumn<int>("keep");  // bytes kept: from the start, or, when negative, less than all (c.txt: 300,000)
    QTest::addColumn<QStringList>("names");
    // Cutting 200000 bytes ends inside c.txt's data: a.txt and b.txt are still listed.
    QTest::newRow(".kry, cut in the last data") << false << -200000 << QStringList{"a.txt", "b.txt"};
    QTest::newRow(".kry, cut in the last header") << false << -300010 << QStringList{"a.txt", "b.txt"};
    // Cutting 301200 bytes ends before b.txt's entry is whole: only a.txt is listed.
    QTest::newRow(".kry, cut in the second data") << false << -301200 << QStringList{"a.txt"};
    QTest::newRow(".kryx, cut in the last data") << true << -200000 << QStringList{"a.txt", "b.txt"};
}

void MainWindowTest::aDamagedContainerListsTheNamesReadBeforeTheDamage() {
    QFETCH(bool, strong);
    QFETCH(int, keep);
    QFETCH(QStringList, names);
    TempTree tree;
    tree.write("Daten/a.txt", rz::testing::PatternBytes(3000, 1));
    tree.write("Daten/b.txt", rz::testing::PatternBytes(3000, 2));
    tree.write("Daten/c.txt", rz::testing::PatternBytes(300000, 3));
    const std::string container = tree.path(strong ? "Daten.kryx" : "Daten.kry");
    {
        ModalDriver driver;
        driver.answerMessage("Erfolgsmeldung", "OK");
        QtLockerUi ui;
        const std::vector<std::string> dateien{"a.txt", "b.txt", "c.txt"};
        // Locked directly, without the windows.
        QCOMPARE(rz::SaveItNow(ui, rz::SystemFileSystem(), tree.path("Daten"), container, rz::Secret("geheim"), dateien).status,
                 rz::OperationStatus::Done);
        QCOMPARE(driver.pending(), 0);
    }
    // Cut short: the entries before the cut stay readable.
    std::string bytes = rz::testing::ReadFile(container);
    // A negative keep removes that many bytes from the end: -200000 takes the last 200000 away.
    bytes.resize(keep < 0 ? bytes.size() - std::size_t(-keep) : std::size_t(keep));
    tree.write(strong ? "Daten.kryx" : "Daten.kry", bytes);

    ModalDriver driver;
    driver.expect<TDecodePassForm>("password", [](TDecodePassForm* form) {
        form->CodeEdit->insert("geheim");
        form->BitBtn1->click();
    });
    // The error box comes first, then the list of names that were read.
    driver.answerMessage("Fehler", "OK");
    QStringList shown;
    driver.expect<TViewForm>("names read", [&](TViewForm* form) {
        shown = rz::testing::ShownRows(form->ListBox1);
        form->BitBtn1->click();
    });
    // Listing is started directly with the container's path.
    MainForm->Inhaltanschauen(container);
    QCOMPARE(driver.pending(), 0);
    // On failure, every window seen is given.
    QVERIFY2(driver.seen.value(0).contains("konnte nicht vollständig gelesen werden"), qPrintable(driver.seen.join("|")));
    QCOMPARE(shown, names);
}

// The list holds kViewRowsMax rows: a container of one entry more is refused before any row is
// made, as its index tells its count, and the list is never shown.
void MainWindowTest::aContainerOfMoreEntriesThanTheListHoldsIsRefusedWithItsBox() {
    TempTree tree;
    // One entry more than the list holds.
    tree.write("viele.kryx", rz::testing::ManyFoldersV3("geheim", rz::ui::kViewRowsMax + 1, true));
    ModalDriver driver;
    driver.expect<TDecodePassForm>("password", [](TDecodePassForm* form) {
        form->CodeEdit->insert("geheim");
        form->BitBtn1->click();
    });
    driver.answerMessage("Fehler", "OK");
    MainForm->Inhaltanschauen(tree.path("viele.kryx"));
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(driver.seen.value(0), "Fehler: " + QString::fromStdString(rz::texts::TooManyToList(rz::ui::kViewRowsMax)));
    // The limit is written with German digit grouping.
    QVERIFY(driver.seen.value(0).contains("höchstens 500.000 Zeilen"));
    // No row of the list was made.
    QCOMPARE(ViewForm->Rows->rowsMade(), 0);
}

void MainWindowTest::aCancelledPasswordDialogKeepsNoPassword() {
    TempTree tree;
    tree.write("Daten/a.txt", "x");
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));
    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Ja");
    driver.expect<QFileDialog>("save dialog", [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    driver.expect<TCodeInForm>("new password", [](TCodeInForm* form) {
        // Both fields filled, then the cancel button.
        form->CodeEdit1->setText("geheim");
        form->CodeEdit2->setText("geheim");
        form->BitBtn2->click();
    });
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtn2Area, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    // No container is written.
    QVERIFY(!tree.exists("Daten.kry"));
    // The hidden window holds nothing of what was typed until it is asked again.
    QVERIFY(CodeInForm->CodeEdit1->text().isEmpty());
    QVERIFY(CodeInForm->CodeEdit2->text().isEmpty());
}

void MainWindowTest::errorThatEscapesAnOperationGoesToTheGeneralErrorDisplay() {
    TempTree tree;
    tree.write("Daten/a.txt", "x");
    // A file system that fails the calls added to it.
    rz::testing::FaultyFileSystem fs;
    // Entering Daten fails with EACCES.
    fs.add({rz::testing::Call::EnterFolder, 0, "Daten", false, EACCES});
    MainForm->setFileSystem(fs);
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));

    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Ja");
    driver.expect<QFileDialog>("save dialog", [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    driver.expect<TCodeInForm>("new password", [](TCodeInForm* form) {
        form->CodeEdit1->setText("x");
        form->CodeEdit2->setText("x");
        form->BitBtn1->click();
    });
    // The general error display: a box with that caption and a critical icon.
    driver.expectMessage("Zoz Ozodevev 2.0", [](QMessageBox* box) {
        QCOMPARE(box->icon(), QMessageBox::Critical);
        ButtonWithText(box, "OK")->click();
    });
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtn2Area, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    // The display gives the system error's text.
    QCOMPARE(driver.seen.last(), QString("Zoz Ozodevev 2.0: File access denied."));
    // No container is written.
    QVERIFY(!tree.exists("Daten.kry"));
}

// A file system whose every call throws, for an error that escapes an operation as an exception.
class ThrowingFileSystem final : public rz::FileSystem {
public:
    // Marked noreturn, so each override below needs no return statement.
    [[noreturn]] static void fail() { throw std::runtime_error("Das Dateisystem ist nicht bereit"); }
    std::unique_ptr<rz::NewFile> createReplacement(const std::string&) override { fail(); }
    std::unique_ptr<rz::File> openRead(const std::string&) override { fail(); }
    bool createFolders(const std::string&) override { fail(); }
    bool isFolder(const std::string&) override { fail(); }
    bool removeFile(const std::string&) override { fail(); }
    int enterFolder(const std::string&, std::unique_ptr<rz::Folder>&) override { fail(); }
    std::unique_ptr<rz::Destination> openDestination(const std::string&) override { fail(); }
    rz::FileTime now() override { fail(); }
    std::uint32_t creationMask() override { fail(); }
};

void MainWindowTest::exceptionThatEscapesAnOperationGoesToTheGeneralErrorDisplay() {
    TempTree tree;
    tree.write("Daten/a.txt", "x");
    ThrowingFileSystem fs;
    MainForm->setFileSystem(fs);
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));

    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Ja");
    driver.expect<QFileDialog>("save dialog", [](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    driver.expect<TCodeInForm>("new password", [](TCodeInForm* form) {
        form->CodeEdit1->setText("x");
        form->CodeEdit2->setText("x");
        form->BitBtn1->click();
    });
    driver.answerMessage("Zoz Ozodevev 2.0", "OK");
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtn2Area, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    // The exception's text, with a full stop added.
    QCOMPARE(driver.seen.last(), QString("Zoz Ozodevev 2.0: Das Dateisystem ist nicht bereit."));
    // The notice of the scan went with the handler.
    QVERIFY(!InfoForm->isVisible());
    // Go! shows its normal picture again.
    QVERIFY(MainForm->GoBtn2->isVisible());
}

void MainWindowTest::progressWindowIsGoneWhenAnExceptionEndsTheOperation_data() {
    QTest::addColumn<bool>("fromList");  // taken out from the content list, which stays open
    QTest::newRow("listing") << false;
    QTest::newRow("taking out from the list") << true;
}

void MainWindowTest::progressWindowIsGoneWhenAnExceptionEndsTheOperation() {
    QFETCH(bool, fromList);
    TempTree tree;
    // Three files of 300000 bytes each, so reading the container takes several reads under the
    // progress window.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) tree.write(std::string("Daten/") + name, rz::testing::PatternBytes(300000, 1));
    tree.mkdir("Ziel");
    const std::string container = tree.path("Daten.kry");
    {
        ModalDriver driver;
        driver.answerMessage("Erfolgsmeldung", "OK");
        // Locked directly, with a driver of its own for the success box.
        QtLockerUi ui;
        QCOMPARE(rz::SaveItNow(ui, rz::SystemFileSystem(), tree.path("Daten"), container, rz::Secret("geheim"),
                               {"a.txt", "b.txt", "c.txt"}).status,
                 rz::OperationStatus::Done);
    }
    // Out of memory while the container is read under the progress window.
    rz::testing::FaultyFileSystem fs;
    // Listing arms the fault at once; taking out arms it only when the list is shown.
    bool armed = !fromList;
    // Throws on the first read of the container while the progress window is up, then disarms so
    // that later reads work.
    fs.observe([&](rz::testing::Call call, const std::string& path) {
        if (armed && call == rz::testing::Call::Read && path == container && ProForm->isVisible()) {
            armed = false;
            throw std::bad_alloc();
        }
    });
    MainForm->setFileSystem(fs);
    // Declared after fs, so it runs before fs is destroyed.
    const auto cleanup = qScopeGuard([] { MainForm->setFileSystem(rz::SystemFileSystem()); });

    ModalDriver driver;
    driver.expect<TDecodePassForm>("password", [](TDecodePassForm* form) {
        form->CodeEdit->insert("geheim");
        form->BitBtn1->click();
    });
    if (fromList) {
        driver.expect<TViewForm>("names", [&](TViewForm* form) {
            // Armed only now, so the listing before this reads the container without fault.
            armed = true;
            form->ListBox1->selectAll();
            form->ExtractBtn->click();
        });
        driver.expect<TSelectDirDlg>("folder for the picked names", [&](TSelectDirDlg* dialog) {
            dialog->DirEdit->setText(QString::fromStdString(tree.path("Ziel")));
            dialog->OKButton->click();
        });
    }
    // Starts true, so a missing error box fails the check below.
    bool progressShown = true;
    driver.expectMessage("Zoz Ozodevev 2.0", [&](QMessageBox* box) {
        // Whether the progress window still shows while the error box is up.
        progressShown = ProForm->isVisible();
        ButtonWithText(box, "OK")->click();
    });
    if (fromList)
        driver.expect<TViewForm>("names, after the error", [](TViewForm* form) { form->BitBtn1->click(); });
    MainForm->Inhaltanschauen(container);
    QCOMPARE(driver.pending(), 0);
    // False only if the throw happened.
    QVERIFY2(!armed, "nothing was read under the progress window");
    // In the program's language, not the library's "std::bad_alloc".
    QCOMPARE(driver.seen.last(), "Zoz Ozodevev 2.0: " + OutOfMemoryText() + ".");
    QVERIFY2(!progressShown, "the progress window stood over the error");
    QVERIFY(!ProForm->isVisible());
}

void MainWindowTest::webSiteButtonOpensTheMakersAddress() {
    UrlCatcher urls;
    // The button's text is the address it opens.
    QCOMPARE(MainForm->wwwBtn->text(), QString("https://www.rozired.example/"));
    QTest::mouseClick(MainForm->wwwBtn, Qt::LeftButton);
    // Exactly one address is opened, the one the button shows.
    QCOMPARE(urls.opened, QList<QUrl>{QUrl("https://www.rozired.example/")});
}

void MainWindowTest::closeDuringAnOperationWaitsForItsEnd() {
    TempTree tree;
    tree.mkdir("Daten");
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));
    ModalDriver driver;
    driver.expectMessage("Sicherheitsabfrage", [](QMessageBox* box) {
        // Close asked while the question is open: the window stays until the operation ends.
        MainForm->close();
        QVERIFY(MainForm->isVisible());
        // "&Nein" ends the operation, and the close asked for takes effect.
        ButtonWithText(box, "&Nein")->click();
    });
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtn2Area, {50, 15}));
    QCOMPARE(driver.pending(), 0);
    QVERIFY(!MainForm->isVisible());
}

void MainWindowTest::aRunningLockIsStoppedFromItsProgressWindowAndLeavesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Abbrechen") << "button";
    QTest::newRow("Escape im Fortschrittsfenster") << "escape";
    QTest::newRow("Escape im Hauptfenster") << "escape in the main window";
    QTest::newRow("Hauptfenster geschlossen") << "close";
}

// The user's input comes as the window system delivers it, between the files and within a large
// one, while the lock lets the progress window's messages through: posted, not sent at once.
void MainWindowTest::aRunningLockIsStoppedFromItsProgressWindowAndLeavesNothing() {
    QFETCH(QString, how);
    TempTree tree;
    tree.write("Daten/a.txt", "a");
    // 8 << 20 is 8388608 bytes, 128 reads of 64 KiB.
    tree.write("Daten/gross.bin", rz::testing::PatternBytes(8 << 20, 1));
    // An old file at the container's path, which must survive the stop.
    tree.write("Daten.kry", "alt");
    rz::testing::FaultyFileSystem fs;
    int reads = 0;
    bool offered = false;
    fs.observe([&](rz::testing::Call call, const std::string& path) {
        // Only the third read of gross.bin acts; the count goes on for the check below.
        if (call != rz::testing::Call::Read || path.find("gross.bin") == std::string::npos || ++reads != 3) return;
        // The progress window must offer an enabled "Abbrechen" while the lock runs.
        offered = ProForm->isVisible() && ProForm->CancelBtn->isVisible() && ProForm->CancelBtn->isEnabled() &&
                  ProForm->CancelBtn->text() == "Abbrechen";
        // Posts Escape's press and release to the widget, to arrive when the lock lets events
        // through.
        const auto key = [](QWidget* to) {
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        };
        if (how == "button") {
            // The button's middle in its own coordinates and on the screen, as a mouse event
            // carries both.
            const QPointF centre = QRectF(ProForm->CancelBtn->rect()).center();
            const QPointF global = ProForm->CancelBtn->mapToGlobal(centre);
            // A press with the left button held, then a release with none held.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(ProForm->CancelBtn, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                                                type == QEvent::MouseButtonPress
                                                                                    ? Qt::LeftButton
                                                                                    : Qt::NoButton,
                                                                                Qt::NoModifier));
        } else if (how == "escape") {
            key(ProForm->CancelBtn);
        } else if (how == "escape in the main window") {
            // Escape in the main window's tree must stop the lock too.
            key(MainForm->JamShellTree2);
        } else {
            // A close posted to the main window.
            QCoreApplication::postEvent(MainForm, new QCloseEvent);
        }
    });
    MainForm->setFileSystem(fs);
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(QString::fromStdString(tree.path("Daten"))));
    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Ja");
    driver.expect<QFileDialog>("save dialog", [&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(tree.path("Daten.kry")));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The file there is replaced only by a whole container.
    driver.answerMessage("Rerorezu anlegen", "&Ja");
    driver.expect<TCodeInForm>("new password", [](TCodeInForm* form) {
        QCOMPARE(form->windowTitle(), QString("Paßwort festlegen"));
        form->CodeEdit1->insert("halt");
        form->CodeEdit2->insert("halt");
        form->BitBtn1->click();
    });
    // The box names the container that was not made.
    driver.expectMessage("Abgebrochen", [&](QMessageBox* box) {
        QCOMPARE(QString(box->text()).remove(QChar(0x2060)),
                 "Das Einschließen wurde abgebrochen. Der Rerorezu \"" + QString::fromStdString(tree.path("Daten.kry")) +
                     "\" wurde nicht erstellt.");
        ButtonWithText(box, "OK")->click();
    });
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->GoBtn2Area, {50, 15}));
    // On failure, the windows that did not come are named.
    QVERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames()));
    QVERIFY2(offered, "the progress window offered no \"Abbrechen\" while the lock ran");
    // Stopped within the large file, not after it: 128 reads of 64 KiB would have come. The stop is
    // seen where the bar moves within a file, every 4 MiB.
    QVERIFY2(reads < 128, qPrintable(QString("the large file was read to its end: %1 reads").arg(reads)));
    // The progress window is gone.
    QVERIFY(!ProForm->isVisible());
    // The old file keeps its content.
    QCOMPARE(rz::testing::ReadFile(tree.path("Daten.kry")), std::string("alt"));
    // Hidden entries included: only Daten and the old file are there, so nothing is left behind.
    QCOMPARE(QDir(QString::fromStdString(tree.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"Daten", "Daten.kry"}));
    // A close asked for meanwhile takes effect once the lock has ended.
    QCOMPARE(MainForm->isVisible(), how != "close");
}

void MainWindowTest::exitButtonClosesTheMainWindow() {
    // A click on the exit picture hides the main window; init shows it again before any later
    // slot.
    QTest::mouseClick(window(), Qt::LeftButton, {}, at(MainForm->EndeBtnArea, {50, 15}));
    QVERIFY(!MainForm->isVisible());
    // The pictures and the press are back as they were before the click.
    QVERIFY(!MainForm->EndeBtn->isHidden());
    QVERIFY(MainForm->EndeBtnDown->isHidden());
    QVERIFY(!MainForm->isEndeBtnPressed());
}

// Builds the application object and runs the slots in their declared order.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
