// "Öffnen" through the real windows and a real FUSE mount (as root, with /dev/fuse; a machine
// without it fails here): the container's tree in a private folder under $XDG_RUNTIME_DIR, handed
// to the file manager (a stand-in that lists what it is given), "Schließen" and the list's end
// taking it away, a file still open elsewhere asked about, a mount a crash left cleared at the next
// start, and a runtime folder with no room said in one box.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "ModalDriver.h"
#include "TempTree.h"
#include "mount/ContentMount.h"
#include "ui/Application.h"
#include "ui/ContentFolder.h"
#include "ui/DecodePassFUnit.h"
#include "ui/MainUnit.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;
using rz::testing::ButtonWithText;
using rz::testing::ModalDriver;
using rz::testing::TempTree;

namespace {

const QString kPassword = "Sesam öffne dich";

// What the file manager was handed, and what it found there at that moment.
struct Shown {
    QString folder;
    std::map<std::string, std::string> tree;
};

bool Mounted(const QString& folder) { return rz::IsContentMount(QFile::encodeName(folder).toStdString()); }

}  // namespace

class ContentFolderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DestroyForms(); }
    void init();

    void openShowsTheTreeInTheFileManagerUntilClosed();
    void aFileStillOpenElsewhereIsAskedAboutAndClosedLazily();
    void aMountLeftByACrashIsClearedAtTheNextStart();
    void aRuntimeFolderWithNoRoomIsSaidInOneBox();

private:
    // Locks src into name (a strong container) with kry.
    QString lock(const std::string& name);
    // Chooses container in the unlock tab and gives the password "Öffnen" beside unlock asks.
    void openFromMainWindow(ModalDriver& driver, const QString& container);
    // The list in front, the container open in it (the file manager was handed its folder).
    std::function<bool(QWidget*)> listOpen() {
        return [this](QWidget* window) { return qobject_cast<TViewForm*>(window) && !shown_.folder.isEmpty(); };
    }

    QTemporaryDir runtime_;
    TempTree tree_;
    Shown shown_;
};

void ContentFolderTest::initTestCase() {
    QVERIFY2(::access("/dev/fuse", R_OK | W_OK) == 0, "/dev/fuse is missing: the desktop's mounts cannot be tested");
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    PrepareApplication();
    CreateForms();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    SetFolderOpener([this](const QString& folder) {
        shown_.folder = folder;
        shown_.tree = rz::testing::ReadTree(QFile::encodeName(folder).toStdString());
    });
    tree_.write("src/a.txt", "hallo\n");
    tree_.write("src/Ordner/b.bin", std::string(300'000, 'b'));
    tree_.write("src/Umlaute äöü/ß.txt", "ß");
}

void ContentFolderTest::init() {
    shown_ = {};
    MainForm->setFileSystem(rz::SystemFileSystem());
}

QString ContentFolderTest::lock(const std::string& name) {
    QProcess kry;
    kry.start(KRY_PATH, {"lock", QString::fromStdString(tree_.path("src")), "-o", QString::fromStdString(tree_.path(name)),
                         "--password-stdin", "-q"});
    kry.write((kPassword + "\n").toUtf8());
    kry.closeWriteChannel();
    if (!kry.waitForFinished(30000) || kry.exitCode() != 0) return {};
    return QString::fromStdString(tree_.path(name));
}

void ContentFolderTest::openFromMainWindow(ModalDriver& driver, const QString& container) {
    QVERIFY(MainForm->openContainer(container));
    driver.expect<TDecodePassForm>("password", [](TDecodePassForm* form) {
        form->CodeEdit->insert(kPassword);
        QTest::keyClick(form->CodeEdit, Qt::Key_Return);
    });
}

void ContentFolderTest::openShowsTheTreeInTheFileManagerUntilClosed() {
    const QString container = lock("c.kryx");
    QVERIFY(!container.isEmpty());
    ModalDriver driver;
    openFromMainWindow(driver, container);
    QString folder;
    driver.expect("list, the container open", listOpen(), [&](QWidget* window) {
        auto* form = qobject_cast<TViewForm*>(window);
        folder = shown_.folder;
        QCOMPARE(form->OpenBtn->text(), QString("Sch&ließen"));
        QVERIFY(Mounted(folder));
        // "Schließen" takes the folder away; "Öffnen" makes it again.
        form->OpenBtn->click();
        QVERIFY(!Mounted(folder));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(form->OpenBtn->text(), QString("Ö&ffnen"));
        shown_ = {};
        form->OpenBtn->click();
        QCOMPARE(shown_.folder, folder);
        QVERIFY(Mounted(folder));
        form->BitBtn1->click();
    });
    MainForm->OpenContent->click();
    QCOMPARE(driver.pending(), 0);
    // The tree the file manager found, named after the container, in a folder of this user's alone:
    // no one else passes it (and no one else is let into the mount itself: no allow_other).
    QCOMPARE(shown_.tree, rz::testing::ReadTree(tree_.path("src")));
    QCOMPARE(QFileInfo(folder).path(), runtime_.path() + "/rerorezu");
    QCOMPARE(QFileInfo(folder).fileName(), QString("c.kryx"));
    struct stat base {};
    QCOMPARE(::stat(QFile::encodeName(runtime_.path() + "/rerorezu").constData(), &base), 0);
    QCOMPARE(base.st_mode & 07777, mode_t(0700));
    // Closing the list closed the container.
    QVERIFY(!Mounted(folder));
    QVERIFY(!QFileInfo::exists(folder));
}

void ContentFolderTest::aFileStillOpenElsewhereIsAskedAboutAndClosedLazily() {
    const QString container = lock("busy.kryx");
    QVERIFY(!container.isEmpty());
    ModalDriver driver;
    openFromMainWindow(driver, container);
    int fd = -1;
    QString folder;
    driver.expect("list, a file of it opened elsewhere", listOpen(), [&](QWidget* form) {
        folder = shown_.folder;
        fd = ::open(QFile::encodeName(folder + "/a.txt").constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        qobject_cast<TViewForm*>(form)->OpenBtn->click();
    });
    QString question;
    driver.expectMessage("Sicherheitsabfrage", [&](QMessageBox* box) {
        question = box->text();
        ButtonWithText(box, "&Nein")->click();
    });
    driver.expect<TViewForm>("list, kept open", [&](TViewForm* form) {
        QVERIFY(Mounted(folder));
        QCOMPARE(form->OpenBtn->text(), QString("Sch&ließen"));
        form->BitBtn1->click();
    });
    driver.answerMessage("Sicherheitsabfrage", "&Ja");
    MainForm->OpenContent->click();
    QCOMPARE(driver.pending(), 0);
    QVERIFY(question.startsWith("Eine Datei aus dem Rerorezu ist noch in einem Programm offen."));
    QVERIFY(!ViewForm->isVisible());
    // Gone at once from its folder, it is served on to the program that holds the file.
    QVERIFY(!Mounted(folder));
    char bytes[6] = {};
    QCOMPARE(::pread(fd, bytes, sizeof bytes, 0), ssize_t(6));
    QCOMPARE(std::string(bytes, 6), std::string("hallo\n"));
    ::close(fd);
}

void ContentFolderTest::aMountLeftByACrashIsClearedAtTheNextStart() {
    const QString container = lock("crash.kryx");
    QVERIFY(!container.isEmpty());
    const QString left = ContentFoldersBase() + "/crash.kryx";
    QVERIFY(QDir().mkpath(left));
    const QString empty = ContentFoldersBase() + "/leer";
    QVERIFY(QDir().mkpath(empty));
    // A program killed while it served: kry mount stands in for it.
    QProcess kry;
    kry.start(KRY_PATH, {"mount", "-f", container, left, "--password-stdin"});
    kry.write((kPassword + "\n").toUtf8());
    kry.closeWriteChannel();
    QTRY_VERIFY2_WITH_TIMEOUT(Mounted(left) && QDir(left).exists("a.txt"), "the mount standing in did not come", 20000);
    ::kill(pid_t(kry.processId()), SIGKILL);
    QVERIFY2(kry.waitForFinished(10000), "the mount standing in did not end on SIGKILL");
    QCOMPARE(::open(QFile::encodeName(left).constData(), O_RDONLY | O_DIRECTORY), -1);
    QCOMPARE(errno, ENOTCONN);

    ClearContentFoldersLeftBehind();
    QVERIFY(!Mounted(left));
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(!QFileInfo::exists(empty));
}

void ContentFolderTest::aRuntimeFolderWithNoRoomIsSaidInOneBox() {
    const QString container = lock("voll.kryx");
    QVERIFY(!container.isEmpty());
    // A runtime folder of two inodes: its own and one more, which the filler takes.
    QTemporaryDir full;
    QVERIFY(full.isValid());
    const QByteArray at = QFile::encodeName(full.path());
    QVERIFY2(::mount("tmpfs", at.constData(), "tmpfs", 0, "size=64k,nr_inodes=2") == 0, std::strerror(errno));
    const auto unmount = qScopeGuard([&] { ::umount2(at.constData(), MNT_DETACH); });
    QVERIFY(QFile(full.path() + "/f").open(QIODevice::WriteOnly));
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", at);
    const auto back = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", before); });

    ModalDriver driver;
    openFromMainWindow(driver, container);
    QString said;
    driver.expectMessage("Fehler", [&](QMessageBox* box) {
        said = box->text();
        ButtonWithText(box, "OK")->click();
    });
    driver.expect<TViewForm>("list, not opened", [](TViewForm* form) {
        QCOMPARE(form->OpenBtn->text(), QString("Ö&ffnen"));
        form->BitBtn1->click();
    });
    MainForm->OpenContent->click();
    QCOMPARE(driver.pending(), 0);
    QVERIFY2(said.startsWith("Der Ordner (" + full.path() + "/rerorezu) zum Öffnen des Rerorezues konnte nicht "
                                                            "angelegt werden: "),
             qPrintable(said));
    QVERIFY(shown_.folder.isEmpty());
}

QTEST_MAIN(ContentFolderTest)
#include "ContentFolderTest.moc"
