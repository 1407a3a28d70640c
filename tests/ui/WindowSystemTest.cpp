// The windows as the X server sees them, on a real (virtual) X display: the captions the window
// manager is told, what is on the screen while an operation works through a large file, and a
// close box clicked while an operation runs.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "FaultyFileSystem.h"
#include "ModalDriver.h"
#include "TempTree.h"
#include "operations/LockerUi.h"
#include "ui/AboutBoxUnit.h"
#include "ui/Application.h"
#include "ui/CodeInUnit.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/InfoFUnit.h"
#include "ui/MainUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ProFUnit.h"
#include "ui/SelectDirDlg.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;
using rz::testing::ButtonWithText;
using rz::testing::Call;
using rz::testing::ModalDriver;
using rz::testing::TempTree;

namespace {

// Interns name on connection.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The program's connection to the X server, for what a window manager would see or do.
class XServer {
public:
    XServer() {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) connection_ = x11->connection();
    }
    bool connected() const { return connection_ != nullptr; }

    // The caption a window manager shows: _NET_WM_NAME, in UTF-8.
    QString caption(QWidget* window) {
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection_, 0, xcb_window_t(window->winId()), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        if (!reply) return "(no reply)";
        const QString text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                               xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }

    // What a window manager sends when the user clicks a window's close box.
    void askToClose(QWidget* window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window->winId());
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        sync();
    }

    // Lays another window over the area and takes it away again, as a window dragged across does:
    // the area is left to be painted anew by the windows below.
    void passOver(const QRect& area) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t cover = xcb_generate_id(connection_);
        const uint32_t values[] = {0xff00ff, 1};  // magenta, override-redirect
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, cover, screen->root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, cover);
        sync();
        xcb_destroy_window(connection_, cover);
        sync();
    }

    // The window a window manager keeps window in front of (WM_TRANSIENT_FOR); none when it has none.
    xcb_window_t transientFor(QWidget* window) {
        const xcb_get_property_cookie_t cookie = xcb_get_property(
            connection_, 0, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        xcb_window_t owner = XCB_NONE;
        if (reply && xcb_get_property_value_length(reply) == sizeof(xcb_window_t))
            owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return owner;
    }

    // The window that has the X input focus.
    xcb_window_t inputFocus() {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return focus;
    }

    // The Return key pressed and let go on window, as the X server delivers a key.
    void pressReturn(xcb_window_t window) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_keycode_t first = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr);
        if (!map) return;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
        xcb_keycode_t code = 0;
        for (int i = 0; i < count * map->keysyms_per_keycode && code == 0; ++i)
            if (symbols[i] == 0xff0d) code = xcb_keycode_t(first + i / map->keysyms_per_keycode);  // XK_Return
        std::free(map);
        xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t key{};
            key.response_type = type;
            key.detail = code;
            key.time = XCB_CURRENT_TIME;
            key.root = screen->root;
            key.event = window;
            key.child = XCB_NONE;
            key.same_screen = 1;
            xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
        }
        sync();
    }

private:
    xcb_atom_t atom(const char* name) { return Atom(connection_, name); }
    // Waits until the server has handled every request sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_ = nullptr;
};

// What another program, a file manager, does when the user drags files onto one of our windows and
// lets go there: the source side of XDND (version 5), with a window of its own on a connection of
// its own, offering the files as text/uri-list. It runs on a thread of its own, since the program
// waits for the dragged data inside its own event handling.
class FileDrag {
public:
    enum class Outcome { Dropped, Refused, NoAnswer };

    // Starts dragging the local files paths to the point at (screen coordinates) of window and
    // drops them there if the window accepts them.
    FileDrag(xcb_window_t window, QPoint at, const QStringList& paths) {
        QByteArray uris;
        for (const QString& path : paths) uris += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        result_ = std::async(std::launch::async, [=] { return run(window, at, uris); });
    }
    // The outcome once the drag has ended, within a few seconds.
    Outcome outcome() {
        // The program handles the drag on this thread meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (result_.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents();
        return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? result_.get() : Outcome::NoAnswer;
    }

private:
    static Outcome run(xcb_window_t target, QPoint at, const QByteArray& uris) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) return Outcome::NoAnswer;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t source = xcb_generate_id(c);
        xcb_create_window(c, 0, source, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = Atom(c, "XdndSelection"), uriList = Atom(c, "text/uri-list"),
                         status = Atom(c, "XdndStatus"), finished = Atom(c, "XdndFinished");
        xcb_set_selection_owner(c, source, selection, XCB_CURRENT_TIME);
        const auto send = [&](const char* type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = target;
            message.type = Atom(c, type);
            message.data.data32[0] = source;
            message.data.data32[1] = d1;
            message.data.data32[2] = d2;
            message.data.data32[3] = d3;
            message.data.data32[4] = d4;
            xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(c);
        };
        send("XdndEnter", 5u << 24, uriList, 0, 0);
        send("XdndPosition", 0, uint32_t(at.x()) << 16 | uint32_t(at.y()), XCB_CURRENT_TIME, Atom(c, "XdndActionCopy"));
        Outcome outcome = Outcome::NoAnswer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(c);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                // The program asks for the dragged data, while dragging and on the drop.
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify{};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = XCB_ATOM_NONE;
                if (request->target == uriList) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, uriList, 8,
                                        uint32_t(uris.size()), uris.constData());
                    notify.property = request->property;
                }
                xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
                xcb_flush(c);
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == status && outcome == Outcome::NoAnswer) {
                    // The first answer to the position: drop if the window takes the files, else leave.
                    if (message->data.data32[1] & 1) {
                        send("XdndDrop", 0, XCB_CURRENT_TIME, 0, 0);
                        outcome = Outcome::Refused;  // until the window says it took them
                    } else {
                        send("XdndLeave", 0, 0, 0, 0);
                        outcome = Outcome::Refused;
                        ended = true;
                    }
                } else if (message->type == finished) {
                    outcome = message->data.data32[1] & 1 ? Outcome::Dropped : Outcome::Refused;
                    ended = true;
                }
            }
            std::free(event);
        }
        xcb_destroy_window(c, source);
        xcb_disconnect(c);
        return outcome;
    }

    std::future<Outcome> result_;
};

// Whether the screen shows window exactly as it draws itself now.
bool OnScreenAsDrawn(QWidget* window) {
    const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = window->geometry();
    const QImage shown = window->screen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return drawn == shown;
}

}  // namespace

class WindowSystemTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DestroyForms(); }

    void captionsAreTheDesignedOnes();
    void messageBoxesAreCentredLikeTheOtherWindows_data();
    void messageBoxesAreCentredLikeTheOtherWindows();
    void progressWindowIsOnTheScreenThroughALargeFile_data();
    void progressWindowIsOnTheScreenThroughALargeFile();
    void folderArgumentBringsTheKeyboardToGoOnTheDisplay();
    void filesDraggedFromAnotherProgramAreChosenOnTheirTab();
    void closeBoxClickedDuringALockEndsTheProgramWhenTheLockHasEnded();

private:
    // Locks folder into container through the windows, as Go! on the lock tab does; observer sees
    // every file-system call the lock makes.
    // ending: the caption of the box the lock ends with.
    void lockThroughTheWindows(const QString& folder, const QString& container,
                               std::function<void(Call, const std::string&)> observer,
                               const QString& ending = "Erfolgsmeldung");

    std::unique_ptr<XServer> x_;
    rz::testing::FaultyFileSystem fs_;
};

void WindowSystemTest::initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "runs on an X display (QT_QPA_PLATFORM=xcb)");
    x_ = std::make_unique<XServer>();
    QVERIFY(x_->connected());
    PrepareApplication();
    CreateForms();
    MainForm->setFileSystem(fs_);
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
}

void WindowSystemTest::messageBoxesAreCentredLikeTheOtherWindows_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::newRow("error") << 16 << "Diese Datei ist keine Rerorezu-Datei." << "OK";
    QTest::newRow("information") << 64 << "Fertig." << "OK";
    QTest::newRow("question, long text")
        << 68
        << "Wollen Sie das Verzeichnis \"/home/anna/Daten\" und alle Unterverzeichnisse in einen Rerorezu einschließen?"
        << "&Nein";
}

void WindowSystemTest::messageBoxesAreCentredLikeTheOtherWindows() {
    QFETCH(int, flags);
    QFETCH(QString, text);
    QFETCH(QString, button);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const auto offCentre = [&](QWidget* window) {
        const QPoint off = window->frameGeometry().center() - screen.center();
        return qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2
                   ? QString()
                   : QString("%1 is %2 px right, %3 px down of the centre").arg(window->windowTitle()).arg(off.x()).arg(off.y());
    };
    // A window centred by the program, as the message box should be.
    ViewForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(ViewForm));
    const QString other = offCentre(ViewForm);
    ViewForm->hide();
    QVERIFY2(other.isEmpty(), qPrintable(other));

    ModalDriver driver;
    driver.expectMessage("Titel", [&](QMessageBox* box) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QString off = offCentre(box);
        ButtonWithText(box, button)->click();
        QVERIFY2(off.isEmpty(), qPrintable(off));
    });
    // Owned by the main window, as when an operation shows it.
    ShowMessageBox(nullptr, text, "Titel", flags);
    QCOMPARE(driver.pending(), 0);
}

void WindowSystemTest::captionsAreTheDesignedOnes() {
    // The windows shown without a message loop of their own.
    const QList<std::pair<QWidget*, QString>> windows{
        {MainForm, "ROZIRED Rerorezu 2.0"},
        {CodeInForm, "Paßwort festlegen"},
        {DecodePassForm, "Zugriffsberechtigung"},
        {FehlerForm, "Es sind folgende Fehler aufgetreten..."},
        {OverrideForm, "Datei überschreiben?"},
        {ViewForm, "Inhalt des Rerorezues"},
        {AboutBox, "Info"},
    };
    for (const auto& [window, caption] : windows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(x_->caption(window), caption);
        if (window != MainForm) window->hide();
    }

    // The modal ones, while they are up.
    ModalDriver driver;
    QStringList seen;
    const auto record = [&](QWidget* window) { seen.append(x_->caption(window)); };
    driver.expectMessage("Sicherheitsabfrage", [&](QMessageBox* box) {
        record(box);
        ButtonWithText(box, "&Nein")->click();
    });
    driver.expectMessage(kApplicationTitle, [&](QMessageBox* box) {
        record(box);
        ButtonWithText(box, "OK")->click();
    });
    driver.expect<QFileDialog>("save dialog", [&](QFileDialog* dialog) {
        record(dialog);
        dialog->reject();
    });
    driver.expect<TSelectDirDlg>("folder dialog", [&](TSelectDirDlg* dialog) {
        record(dialog);
        dialog->CancelButton->click();
    });
    ShowMessageBox(MainForm, "Frage?", "Sicherheitsabfrage", rz::kFlagsQuestion);
    ShowGeneralError("File access denied");
    MainForm->SaveDialog1->exec();
    TSelectDirDlg::Execute(MainForm, QDir::homePath());
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(seen, (QStringList{"Sicherheitsabfrage", "Zoz Ozodevev 2.0", "Rerorezu anlegen", "Verzeichnis auswählen"}));
}

void WindowSystemTest::lockThroughTheWindows(const QString& folder, const QString& container,
                                             std::function<void(Call, const std::string&)> observer,
                                             const QString& ending) {
    MainForm->PageControl1->setCurrentIndex(0);
    QVERIFY(MainForm->JamShellTree2->selectFolder(folder));
    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Ja");
    driver.expect<QFileDialog>("save dialog", [&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(container);
        static_cast<QDialog*>(dialog)->accept();
    });
    driver.expect<TCodeInForm>("new password", [](TCodeInForm* form) {
        form->CodeEdit1->insert("geheim");
        form->CodeEdit2->insert("geheim");
        form->BitBtn1->click();
    });
    driver.answerMessage(ending, "OK");
    fs_.observe(std::move(observer));
    MainForm->GoBtn2Click();
    fs_.observe(nullptr);
    QCOMPARE(driver.pending(), 0);
}

void WindowSystemTest::progressWindowIsOnTheScreenThroughALargeFile_data() {
    QTest::addColumn<bool>("unlock");
    QTest::addColumn<bool>("fromList");  // taken out from the content list, which stays open
    QTest::newRow("lock") << false << false;
    QTest::newRow("unlock") << true << false;
    QTest::newRow("unlock of names picked in the content list") << true << true;
}

void WindowSystemTest::progressWindowIsOnTheScreenThroughALargeFile() {
    QFETCH(bool, unlock);
    QFETCH(bool, fromList);
    TempTree tree;
    tree.write("Daten/gross.bin", rz::testing::PatternBytes(12 << 20, 7));
    tree.mkdir("Ziel");
    const QString container = QString::fromStdString(tree.path("Daten.kry"));

    // Checked at the first chunk of the large file, and late in it, after another window passed
    // over the progress window while the file went through: as the lock reads the file, or as the
    // unlock reads its data from the container once it has made the new file (which is written on
    // another thread).
    QStringList failures;
    int chunks = 0;
    bool made = !unlock;
    const auto check = [&](Call call, const std::string& path) {
        if (call == Call::DestCreateNew && path.find("gross.bin") != std::string::npos) made = true;
        if (!made || call != Call::Read || path.find(unlock ? "Daten.kry" : "gross.bin") == std::string::npos) return;
        ++chunks;
        if (chunks == 1 || chunks == 150) {
            // In front of the window the work was started from, for the window manager too: it
            // keeps a window in front of the one it is transient for.
            QWidget* owner = fromList ? static_cast<QWidget*>(ViewForm) : MainForm;
            if (!ProForm->isVisible())
                failures.append(QString("chunk %1: no progress window").arg(chunks));
            else if (!OnScreenAsDrawn(ProForm))
                failures.append(QString("chunk %1: the screen does not show the progress window").arg(chunks));
            else if (x_->transientFor(ProForm) != xcb_window_t(owner->winId()))
                failures.append(QString("chunk %1: the progress window belongs to another window than %2")
                                    .arg(chunks)
                                    .arg(owner->objectName()));
            if (fromList && !ViewForm->isVisible()) failures.append("the content list is not open");
        }
        if (chunks == 60) x_->passOver(ProForm->geometry());
    };

    if (!unlock) {
        lockThroughTheWindows(QString::fromStdString(tree.path("Daten")), container, check);
    } else {
        lockThroughTheWindows(QString::fromStdString(tree.path("Daten")), container, nullptr);
        ModalDriver driver;
        const auto chooseFolder = [&] {
            driver.expect<TSelectDirDlg>("folder dialog", [&](TSelectDirDlg* dialog) {
                dialog->DirEdit->setText(QString::fromStdString(tree.path("Ziel")));
                dialog->OKButton->click();
            });
        };
        if (!fromList) chooseFolder();
        driver.expect<TDecodePassForm>("password", [](TDecodePassForm* form) {
            form->CodeEdit->insert("geheim");
            form->BitBtn1->click();
        });
        if (fromList) {
            driver.expect<TViewForm>("names", [](TViewForm* form) {
                form->ListBox1->selectionModel()->select(form->Rows->index(0), QItemSelectionModel::Select);
                form->ExtractBtn->click();
            });
            chooseFolder();
            driver.answerMessage("Erfolgsmeldung", "OK");
            driver.expect<TViewForm>("names, closed", [](TViewForm* form) { form->BitBtn1->click(); });
            fs_.observe(check);
            MainForm->Inhaltanschauen(container.toStdString());
        } else {
            driver.answerMessage("Erfolgsmeldung", "OK");
            fs_.observe(check);
            MainForm->Entschlsseln(container.toStdString());
        }
        fs_.observe(nullptr);
        QCOMPARE(driver.pending(), 0);
        QVERIFY(tree.exists("Ziel/gross.bin"));
    }
    QVERIFY2(chunks >= 150, qPrintable(QString("only %1 chunks of the large file").arg(chunks)));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
}

void WindowSystemTest::folderArgumentBringsTheKeyboardToGoOnTheDisplay() {
    TempTree tree;
    tree.mkdir("Ablage/Briefe");
    const QString folder = QString::fromStdString(tree.path("Ablage/Briefe"));
    ShowMainForm({"rerorezu", folder});
    QCOMPARE(MainForm->PageControl1->currentIndex(), 0);
    QCOMPARE(MainForm->JamShellTree2->SelectedFolder(), folder);
    // The X server sends the keys to the main window, and the program to Go!.
    MainForm->activateWindow();
    QTRY_VERIFY2(x_->inputFocus() == xcb_window_t(MainForm->winId()), "the X input focus did not come to the main window");
    QTRY_VERIFY2(QApplication::focusWidget() == MainForm->GoBtn2Area, "the keyboard did not come to Go!");

    // Return, as the X server delivers a key, brings the lock's confirmation for that folder.
    ModalDriver driver;
    driver.answerMessage("Sicherheitsabfrage", "&Nein");
    x_->pressReturn(xcb_window_t(MainForm->winId()));
    QTRY_VERIFY2(driver.pending() == 0, qPrintable("did not come: " + driver.pendingNames()));
    QVERIFY2(driver.seen.size() == 1 && driver.seen[0].contains("\"" + folder + "\""), qPrintable(driver.seen.join("|")));
}

void WindowSystemTest::filesDraggedFromAnotherProgramAreChosenOnTheirTab() {
    TempTree tree;
    tree.mkdir("Ablage/Briefe");
    tree.write("Ablage/alt.kry", "x");
    const QString root = QString::fromStdString(tree.path("Ablage"));
    const auto dropAt = [&](const QStringList& paths) {
        return FileDrag(xcb_window_t(MainForm->winId()), MainForm->mapToGlobal(MainForm->rect().center()), paths)
            .outcome();
    };
    MainForm->PageControl1->setCurrentIndex(1);
    QCOMPARE(dropAt({root + "/Briefe"}), FileDrag::Outcome::Dropped);
    QCOMPARE(MainForm->PageControl1->currentIndex(), 0);
    QCOMPARE(MainForm->JamShellTree2->SelectedFolder(), root + "/Briefe");

    QCOMPARE(dropAt({root + "/fehlt", root + "/alt.kry"}), FileDrag::Outcome::Dropped);
    QCOMPARE(MainForm->PageControl1->currentIndex(), 1);
    QTRY_COMPARE(MainForm->JamShellList1->ObjectName(MainForm->JamShellList1->Selected()), QString("alt.kry"));

    // Nothing the program could take: refused while dragging, and the tab stays.
    QCOMPARE(dropAt({root + "/fehlt.kry"}), FileDrag::Outcome::Refused);
    QCOMPARE(MainForm->PageControl1->currentIndex(), 1);
}

void WindowSystemTest::closeBoxClickedDuringALockEndsTheProgramWhenTheLockHasEnded() {
    TempTree tree;
    for (int i = 0; i < 8; ++i) tree.write("Daten/f" + std::to_string(i) + ".bin", rz::testing::PatternBytes(1 << 20, i));
    QStringList failures;
    int reads = 0;
    // The close asks the lock to stop, as "Abbrechen" does; the program ends once the user has been
    // told, and nothing of the container is left.
    lockThroughTheWindows(QString::fromStdString(tree.path("Daten")), QString::fromStdString(tree.path("Daten.kry")),
                          [&](Call call, const std::string&) {
                              if (call != Call::Read) return;
                              ++reads;
                              if (reads == 2) x_->askToClose(MainForm);
                              if (reads == 30 && !MainForm->isVisible()) failures.append("closed during the lock");
                          },
                          "Abgebrochen");
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    QVERIFY2(reads < 8 * 16, "the lock was not stopped");
    QVERIFY(!tree.exists("Daten.kry"));
    QTRY_VERIFY2(!MainForm->isVisible(), "the close asked for during the lock was lost");
}

// The program keeps nothing when it ends, and Qt keeps nothing on its behalf (its file dialog would
// store its history, where containers were made): the whole run, lock flows and the save dialog
// among them, goes on with a home and a settings folder of its own, which must stay empty.
int main(int argc, char** argv) {
    TempTree user;
    user.mkdir("home");
    user.mkdir("config");
    const std::filesystem::path home = user.path("home");
    const std::filesystem::path config = user.path("config");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    int failed = 0;
    {
        QApplication application(argc, argv);
        WindowSystemTest test;
        failed = QTest::qExec(&test, argc, argv);
    }
    for (const auto& folder : {home, config})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            std::fprintf(stderr, "FAIL!  : written for the user: %s\n", entry.path().c_str());
            ++failed;
        }
    return failed;
}

#include "WindowSystemTest.moc"
