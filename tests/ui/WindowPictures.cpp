// Renders every window of the program to a PNG file under the build folder (ui-shots/, ui-shots/en/
// for the English windows), so the windows can be looked at without a display, and checks that each
// has its designed size. Every picture is taken twice: under the desktop's light palette and under a
// dark one ("-dunkel").
#include <QDir>
#include <QFocusEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "ModalDriver.h"
#include "TempTree.h"
#include "core/Language.h"
#include "operations/Texts.h"
#include "ui/AboutBoxUnit.h"
#include "ui/Application.h"
#include "ui/CodeInUnit.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/InfoFUnit.h"
#include "ui/MainUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ProFUnit.h"
#include "ui/QtLockerUi.h"
#include "ui/SelectDirDlg.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;
using rz::testing::ModalDriver;

namespace {

// A text of the operations, in the program's language.
QString Operations(const char* german) { return QString::fromUtf8(rz::translate("operations", german)); }

}  // namespace

class WindowPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void dialogsHaveTheirDesignedSizes_data();
    void dialogsHaveTheirDesignedSizes();
    void mainWindowTabs_data() { palettes(); }
    void mainWindowTabs();
    void modalWindows_data() { palettes(); }
    void modalWindows();
    void mainWindowStartedOnAContainer_data() { palettes(); }
    void mainWindowStartedOnAContainer();

private:
    // The two rows of every picture: light and dark palette.
    void palettes();
    // Saves a picture of window as name.png (name-dunkel.png under the dark palette) and returns
    // its size in pixels of the design.
    QSize save(QWidget* window, const QString& name);

    QDir shots_{RZ_SHOTS_DIR};
    QPalette light_;
    QString suffix_;
};

void WindowPictures::palettes() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("hell") << false;
    QTest::newRow("dunkel") << true;
}

void WindowPictures::init() {
    QFETCH(bool, dark);
    suffix_ = dark ? "-dunkel" : "";
    rz::testing::UsePalette(dark ? rz::testing::DarkPalette(light_) : light_);
}

void WindowPictures::cleanup() { rz::testing::UsePalette(light_); }

void WindowPictures::initTestCase() {
    light_ = QApplication::palette();
    PrepareApplication();
    if (rz::CurrentLanguage() == rz::Language::English) shots_.setPath(shots_.filePath("en"));
    CreateForms();
    QVERIFY(QDir().mkpath(shots_.path()));
}

void WindowPictures::cleanupTestCase() { DestroyForms(); }

QSize WindowPictures::save(QWidget* window, const QString& name) {
    const QPixmap picture = window->grab();
    [&] { QVERIFY2(picture.save(shots_.filePath(name + suffix_ + ".png")), qPrintable(name)); }();
    return picture.deviceIndependentSize().toSize();
}

void WindowPictures::dialogsHaveTheirDesignedSizes_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    const QList<std::pair<QString, QSize>> windows{
        {"CodeInForm", {271, 176}}, {"DecodePassForm", {275, 119}}, {"InfoForm", {343, 80}},
        {"ProForm", {344, 112}},    {"FehlerForm", {375, 232}},     {"OverrideForm", {352, 153}},
        {"ViewForm", {620, 460}},   {"AboutBox", {664, 453}},
    };
    for (const bool dark : {false, true})
        for (const auto& [name, size] : windows)
            QTest::newRow(qPrintable(name + (dark ? " dunkel" : ""))) << dark << name << size;
}

void WindowPictures::dialogsHaveTheirDesignedSizes() {
    QFETCH(QString, name);
    QFETCH(QSize, size);

    // Content as an operation would leave it.
    CodeInForm->CodeEdit1->setText("geheim");
    CodeInForm->CodeEdit2->setText("geheim");
    DecodePassForm->CodeEdit->setText("geheim");
    ProForm->ProgressBar1->setValue(40);
    FehlerForm->ListBox1->clear();
    for (const std::string& line : {rz::texts::LineNotOpened("/home/anna/Daten/Briefe/a.doc"),
                                     rz::texts::LineNotEncrypted("/home/anna/Daten/Bilder/urlaub.jpg")})
        FehlerForm->ListBox1->addItem(QString::fromStdString(line));
    // Reasons longer than a line: wrapped, read to their end.
    FehlerForm->ListBox1->addItem(QString::fromStdString(rz::texts::LineNameNotStorable("/home/anna/Daten/Rechnung\\2003.pdf")));
    FehlerForm->ListBox1->addItem(QString::fromUtf8(rz::texts::kLineKryEntryLimit.c_str()));
    // A path too long for the question: the middle of its folders gives way.
    OverrideForm->setQuestion(QString::fromStdString(rz::texts::OverwriteQuestion(
        "/home/anna/Entpackt/Sicherung vom Dezember/Briefe an die Hausverwaltung/2003/Nebenkosten/Abrechnung/"
        "Einspruch/a.doc")));
    ViewForm->clearEntries();
    for (const char* name : {"a.txt", "Briefe\\2003\\brief1.doc", "Briefe\\2003\\brief2.doc", "Bilder\\urlaub.jpg"})
        ViewForm->addEntry(name, false);
    ViewForm->addEntry("leer", true);
    // Offered for a KRY container, with a folder and a file picked.
    ViewForm->offer(true, true, false, true);
    ViewForm->arrange();
    for (const int row : {3, 7})
        ViewForm->ListBox1->selectionModel()->select(ViewForm->Rows->index(row), QItemSelectionModel::Select);

    const QHash<QString, QWidget*> windows{
        {"CodeInForm", CodeInForm}, {"DecodePassForm", DecodePassForm}, {"InfoForm", InfoForm},
        {"ProForm", ProForm},       {"FehlerForm", FehlerForm},         {"OverrideForm", OverrideForm},
        {"ViewForm", ViewForm},     {"AboutBox", AboutBox},
    };
    QWidget* window = windows.value(name);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(save(window, name), size);
    if (window == ViewForm) {
        // Offered for a strong container: its password can be changed in its place.
        ViewForm->offer(true, false, true, true);
        QCOMPARE(save(window, name + "-stark"), size);
        // Open in the file manager ("Öffnen"): the button closes it again.
        ViewForm->showOpened(true);
        QCOMPARE(save(window, name + "-geoeffnet"), size);
        ViewForm->showOpened(false);
        // Narrowed to the names that hold a text.
        ViewForm->FilterEdit->setText("brief");
        QCoreApplication::processEvents();
        QCOMPARE(save(window, name + "-gefiltert"), size);
        ViewForm->FilterEdit->clear();
    }
    if (window == DecodePassForm) {
        // For a container that recipients' keys open: a key file instead of the password, the
        // window as much wider as the button takes.
        DecodePassForm->offerKeyFile(true);
        const QSize wider = save(window, name + "-Schluesseldatei");
        QCOMPARE(wider.height(), size.height());
        QVERIFY(wider.width() > size.width());
        DecodePassForm->offerKeyFile(false);
    }
    if (window == ViewForm) {
        // A strong container that a password and sixteen recipients open.
        ViewForm->tellKeys(1, 16);
        QCOMPARE(save(window, name + "-Empfaenger"), size);
        // Listed with a key file: opened where it lies, its password not changed by whoever holds
        // a key.
        ViewForm->offer(true, false, false, true);
        QCOMPARE(save(window, name + "-Schluesseldatei"), size);
        ViewForm->tellKeys(0, 0);
    }
    if (window == InfoForm) {
        // While a key is derived from a password.
        InfoForm->say(KeyNotice());
        QCOMPARE(save(window, name + "-Schluessel"), size);
        InfoForm->say();
    }
    window->hide();
}

void WindowPictures::mainWindowTabs() {
    rz::testing::TempTree tree;
    tree.write("Archiv.kry", "x");
    tree.write("ALT.KRY", "x");
    tree.write("notiz.txt", "x");
    tree.mkdir("Briefe");

    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    QCOMPARE(MainForm->centralWidget()->size() + QSize(0, MainForm->StatusBar1->height()), QSize(622, 476));
    save(MainForm, "MainForm-Verschluesseln");

    MainForm->PageControl1->setCurrentIndex(1);
    QVERIFY(MainForm->JamShellTree1->selectFolder(QString::fromStdString(tree.path())));
    QAbstractItemModel* list = MainForm->JamShellList1->model();
    QTRY_COMPARE(list->rowCount(MainForm->JamShellList1->rootIndex()), 3);
    MainForm->JamShellList1->setCurrentIndex(list->index(1, 0, MainForm->JamShellList1->rootIndex()));
    save(MainForm, "MainForm-Entschluesseln");

    MainForm->PageControl1->setCurrentIndex(2);
    save(MainForm, "MainForm-Informationen");

    MainForm->PageControl1->setCurrentIndex(0);
    MainForm->GoBtn2Area->showPressed();
    MainForm->EndeBtnArea->showPressed();
    save(MainForm, "MainForm-Knoepfe-gedrueckt");
    MainForm->GoBtn2Area->showNormal();
    MainForm->EndeBtnArea->showNormal();
    // The keyboard on Go!, as Tab leaves it (the window need not be the active one for the picture).
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(MainForm->GoBtn2Area, &focusIn);
    save(MainForm, "MainForm-Tastatur-auf-Go");
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(MainForm->GoBtn2Area, &focusOut);
    MainForm->hide();
}

void WindowPictures::modalWindows() {
    rz::testing::TempTree tree;
    tree.write("Daten/a.txt", "x");
    tree.write("Sicherung.kry", std::string(300000, 'x'));
    ModalDriver driver;
    auto picture = [this](const QString& name, const QString& button) {
        return [this, name, button](QMessageBox* box) {
            save(box, name);
            rz::testing::ButtonWithText(box, button)->click();
        };
    };
    const QString ok = TBitBtn::caption(TBitBtn::Kind::OK);
    const QString no = TBitBtn::caption(TBitBtn::Kind::No);
    const QString error = Operations("Fehler");
    const QString success = Operations("Erfolgsmeldung");
    const QString question = Operations("Sicherheitsabfrage");
    driver.expectMessage(error, picture("Meldung-Fehler", ok));
    driver.expectMessage(success, picture("Meldung-Erfolg", ok));
    driver.expectMessage(question, picture("Meldung-Frage", no));
    driver.expectMessage(kApplicationTitle, picture("Meldung-Allgemeiner-Fehler", ok));
    QtLockerUi ui;
    ui.messageBox(rz::translate("operations", "Diese Datei ist keine Rerorezu-Datei."), error.toStdString(),
                  rz::kFlagsError);
    ui.messageBox(rz::translate("operations", "Die Dateien wurden erfolgreich aus dem Rerorezu geholt."),
                  success.toStdString(), rz::kFlagsInfo);
    ui.messageBox(rz::texts::ConfirmLock("/home/anna/Daten"), question.toStdString(), rz::kFlagsQuestion);
    ShowGeneralError("File access denied");

    driver.expect<QFileDialog>("save dialog", [this](QFileDialog* dialog) {
        QTest::qWait(200);  // the folder view fills from a thread of its own
        save(dialog, "SaveDialog1");
        dialog->reject();
    });
    QVERIFY(!ui.chooseContainerName(tree.path("Daten.kry")));
    // Making a strong container of an old one: the dialog starts on the strong file type.
    driver.expect<QFileDialog>("save dialog of a strong container", [this](QFileDialog* dialog) {
        QTest::qWait(200);
        save(dialog, "SaveDialog1-stark");
        dialog->reject();
    });
    QVERIFY(!ui.chooseStrongContainerName(tree.path("Sicherung.kryx"), tree.path("Sicherung.kry")));
    driver.expectMessage(success, picture("Meldung-Umgewandelt", ok));
    ui.messageBox(rz::texts::Converted("/home/anna/Sicherung.kryx", "/home/anna/Sicherung.kry"), success.toStdString(),
                  rz::kFlagsInfo);

    driver.expect<TSelectDirDlg>("folder dialog", [this](TSelectDirDlg* dialog) {
        QTest::qWait(200);
        save(dialog, "SelectDirDlg");
        dialog->DirEdit->setText(dialog->DirEdit->text() + "/Neu");
        dialog->OKButton->click();
    });
    driver.expectMessage(TSelectDirDlg::tr("Bestätigung"), picture("Meldung-Bestaetigung", no));
    driver.expect<TSelectDirDlg>("folder dialog again", [](TSelectDirDlg* dialog) { dialog->CancelButton->click(); });
    QVERIFY(!ui.chooseDestinationFolder(tree.path("Daten/")));
    QCOMPARE(driver.pending(), 0);
}

void WindowPictures::mainWindowStartedOnAContainer() {
    rz::testing::TempTree tree;
    tree.write("Ablage/Archiv.kry", "x");
    tree.write("Ablage/Sicherung 2003.kry", "x");
    tree.write("Ablage/notiz.txt", "x");
    tree.mkdir("Ablage/Briefe");
    ShowMainForm({"rerorezu", QString::fromStdString(tree.path("Ablage/Sicherung 2003.kry"))});
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    TJamShellList* list = MainForm->JamShellList1;
    // Loaded and sorted: the folder first, then the containers by name.
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 3);
    QTRY_COMPARE(list->currentIndex().row(), 2);
    QCOMPARE(list->ObjectName(list->Selected()), QString("Sicherung 2003.kry"));
    save(MainForm, "MainForm-Container");
    MainForm->hide();
    MainForm->PageControl1->setCurrentIndex(0);
}

QTEST_MAIN(WindowPictures)
#include "WindowPictures.moc"
