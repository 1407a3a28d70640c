#include "ui/QtLockerUi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/Language.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "ui/CodeInUnit.h"
#include "ui/ContentFolder.h"
#include "ui/Controls.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/InfoFUnit.h"
#include "ui/MainUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ProFUnit.h"
#include "ui/SelectDirDlg.h"
#include "ui/ViewFUnit.h"

namespace rz::ui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Takes the text out of a password field into a Secret and empties the field. Once the field has
// let go of its text, the copy taken here is the text's only holder and is wiped in place, and so
// are the UTF-8 bytes made of it. What Qt keeps by itself is out of reach: the key events that
// typed the password, the field's undo steps and an input method's buffer are freed unwiped.
Secret TakePassword(QLineEdit& field) {
    QString text = field.text();
    // setText, unlike clear, also drops the undo steps, which hold the characters.
    field.setText(QString());
    QByteArray utf8 = text.toUtf8();
    Secret password(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    WipeMemory(utf8.data(), static_cast<std::size_t>(utf8.size()));
    WipeMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    return password;
}

// How long a window just shown may take to appear before the operation goes on regardless.
constexpr int kAppearMs = 1000;

// Puts a window just shown on the screen, painted, before the operation goes on with work that
// lets no message through for a while (a large first file): waits until the window system has
// mapped it, handles what is pending meanwhile (the paint of what a hidden notice uncovered among
// it) and paints the window at once. Clicks and keys stay queued.
void ShowPainted(QWidget* window) {
    window->show();
    QTimer patience;
    patience.setSingleShot(true);
    patience.start(kAppearMs);
    const auto exposed = [window] { return window->windowHandle() && window->windowHandle()->isExposed(); };
    while (window->isVisible() && !exposed() && patience.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window->repaint();
}

// Makes window, a notice or the progress window about to be shown, belong to the window the work was
// started from: the open window of the program that has the keyboard (the content list, say), else
// the main window. A window manager keeps a window in front of the one it belongs to, and Qt lets
// it through while that one is modal.
void BelongToTheWorkingWindow(QWidget* window) {
    QWidget* owner = qobject_cast<TForm*>(QApplication::activeModalWidget());
    if (!owner || owner == window) owner = MainForm;
    if (window->parentWidget() != owner) window->setParent(owner, window->windowFlags());
}

// While an operation lets the progress window's messages through, the user's input reaches that
// window only: its "Abbrechen", and Escape pressed in any window of the program, stop the operation;
// clicks and keys meant for the other windows are dropped, so that no second operation starts
// meanwhile, and so is a close of any window but the main one (which waits for the end, see
// TMainForm::closeEvent).
class OnlyTheProgressWindow final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget || widget->window() == ProForm) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ProForm->requestStop();
                return true;
            case QEvent::Close: return widget->window() != MainForm;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop: return true;
            default: return false;
        }
    }
};

// How long work beside the operation may take before a notice says what goes on.
constexpr int kWorkNoticeMs = 250;

// A name for a strong container: as typed where it ends in ".kryx", else with ".kryx" added.
QString StrongName(const QString& typed) {
    return typed.endsWith(QLatin1String(".kryx"), Qt::CaseInsensitive) ? typed : typed + QLatin1String(".kryx");
}

}  // namespace

void RunWithWindows(const std::function<OperationResult(QtLockerUi& ui)>& operation) {
    QtLockerUi ui;
    try {
        const OperationResult result = [&] {
            const auto hidden = qScopeGuard([] {
                if (ProForm) ProForm->hide();
                if (InfoForm) {
                    InfoForm->hide();
                    InfoForm->say();
                }
            });
            return operation(ui);
        }();
        if (result.status == OperationStatus::Failed) ShowGeneralError(Q(result.escapedError));
    } catch (const std::exception& error) {
        ShowEscapedError(error);
    }
}

int QtLockerUi::messageBox(const std::string& text, const std::string& caption, int flags) {
    return ShowMessageBox(DialogParent(), Q(text), Q(caption), flags);
}

std::optional<std::string> QtLockerUi::chooseContainerName(const std::string& defaultName) {
    QFileDialog* dialog = MainForm->SaveDialog1;
    const QFileInfo name(Q(defaultName));
    // Each lock starts on the designed file type; a strong container offered starts on its own.
    const bool strong = name.suffix().compare("kryx", Qt::CaseInsensitive) == 0;
    dialog->selectNameFilter(strong ? StrongFilter() : KryFilter());
    dialog->setDefaultSuffix(strong ? "kryx" : "kry");
    dialog->setDirectory(name.absolutePath());
    dialog->selectFile(name.fileName());
    if (dialog->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first().toStdString();
}

std::optional<std::string> QtLockerUi::chooseStrongContainerName(const std::string& defaultName,
                                                                   const std::string& oldPath) {
    QFileDialog* dialog = MainForm->SaveDialog1;
    // Only the strong type is offered: a name of the other could only be refused. The dialog's own
    // overwrite question would come before the name is checked, and for the name as typed: it is
    // asked here, once the name is complete.
    const QStringList filters = dialog->nameFilters();
    dialog->setNameFilters({StrongFilter()});
    dialog->setDefaultSuffix("kryx");
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const auto restore = qScopeGuard([&] {
        dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog->setNameFilters(filters);
    });
    QString offered = Q(defaultName);
    for (;;) {
        const QFileInfo name(offered);
        dialog->setDirectory(name.absolutePath());
        dialog->selectFile(name.fileName());
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        offered = StrongName(files.first());
        std::error_code error;
        if (std::filesystem::equivalent(offered.toStdString(), oldPath, error)) {
            ShowMessageBox(DialogParent(), Q(texts::kConvertOverOld.c_str()),
                           Q(texts::kCaptionError.c_str()), kFlagsError);
            continue;
        }
        const QFileInfo chosen(offered);
        if (chosen.exists() || chosen.isSymLink()) {
            // Qt's own question, in Qt's own words, as the dialog asks it elsewhere.
            //: Qt's own text, in English already; German comes from Qt's translations (qtbase_de).
            const QString question =
                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .arg(chosen.fileName());
            if (QMessageBox::warning(DialogParent(), dialog->windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes)
                continue;
        }
        return offered.toStdString();
    }
}

std::optional<Secret> QtLockerUi::askNewPassword() {
    CodeInForm->CodeEdit1->clear();
    CodeInForm->CodeEdit2->clear();
    const int result = CodeInForm->showModal();
    // The password is not kept in a hidden window, whether it was handed over or not.
    Secret password = TakePassword(*CodeInForm->CodeEdit1);
    TakePassword(*CodeInForm->CodeEdit2);
    if (result != kResultOk) return std::nullopt;
    return password;
}

std::optional<Secret> QtLockerUi::askChangedPassword() {
    // The same dialog, titled for the password that takes the place of the one there is.
    const QString title = CodeInForm->windowTitle();
    CodeInForm->setWindowTitle(NewPasswordTitle());
    const auto restore = qScopeGuard([&] { CodeInForm->setWindowTitle(title); });
    return askNewPassword();
}

std::optional<Secret> QtLockerUi::askPassword() {
    DecodePassForm->CodeEdit->clear();
    const int result = DecodePassForm->showModal();
    Secret password = TakePassword(*DecodePassForm->CodeEdit);
    if (result != kResultOk) return std::nullopt;
    return password;
}

std::optional<Secret> QtLockerUi::askPasswordOrKeyFile(std::string& keyFile) {
    DecodePassForm->CodeEdit->clear();
    DecodePassForm->offerKeyFile(true);
    const int result = DecodePassForm->showModal();
    DecodePassForm->offerKeyFile(false);
    Secret password = TakePassword(*DecodePassForm->CodeEdit);
    // Only the file's name is taken here: the operation reads the key when it opens the container.
    keyFile = DecodePassForm->takeKeyFile().toStdString();
    if (result != kResultOk) {
        keyFile.clear();
        return std::nullopt;
    }
    if (!keyFile.empty()) password.clear();
    return password;
}

std::optional<std::string> QtLockerUi::chooseDestinationFolder(const std::string& initialFolder) {
    const std::optional<QString> chosen = TSelectDirDlg::Execute(DialogParent(), Q(initialFolder));
    if (!chosen) return std::nullopt;
    return chosen->toStdString();
}

int QtLockerUi::askOverwrite(const std::string& question) {
    OverrideForm->setQuestion(Q(question));
    return OverrideForm->showModal();
}

void QtLockerUi::showScanNotice() {
    // Escape while the folder is scanned stops the lock, as it does under the progress window.
    ProForm->arm();
    scanning_ = true;
    InfoForm->say();
    BelongToTheWorkingWindow(InfoForm);
    ShowPainted(InfoForm);
}

void QtLockerUi::hideScanNotice() {
    scanning_ = false;
    InfoForm->hide();
}

void QtLockerUi::showWaitNotice(const std::string& text) {
    InfoForm->say(Q(text));
    BelongToTheWorkingWindow(InfoForm);
    ShowPainted(InfoForm);
}

void QtLockerUi::hideWaitNotice() {
    InfoForm->hide();
    InfoForm->say();
}

void QtLockerUi::showProgress() {
    ProForm->arm();
    BelongToTheWorkingWindow(ProForm);
    ShowPainted(ProForm);
}

void QtLockerUi::setProgress(int position) { ProForm->ProgressBar1->setValue(position); }

void QtLockerUi::hideProgress() { ProForm->hide(); }

void QtLockerUi::letOnePendingMessageThrough(PendingWindow window) {
    // Qt cannot take a single message of one window off the queue. One pass of the event loop
    // without user input comes closest: the notice or progress window gets its paint, while clicks
    // and keys for every window stay queued, so no second operation can start meanwhile.
    // A pass asks the system for its events, which took more time than the entries themselves
    // where they are small (a listing of 60,000 names: 0.3 s); a window painted every millisecond
    // looks no different.
    if (lastPass_.isValid() && lastPass_.nsecsElapsed() < kPassEveryNs) return;
    lastPass_.start();
    QWidget* target = window == PendingWindow::ScanNotice ? static_cast<QWidget*>(InfoForm) : ProForm;
    QCoreApplication::sendPostedEvents(target);
    // The progress window takes its own input as well: the stop; while the folder is scanned,
    // Escape asks for it.
    if ((window == PendingWindow::Progress && ProForm->isVisible()) ||
        (window == PendingWindow::ScanNotice && scanning_ && InfoForm->isVisible())) {
        OnlyTheProgressWindow filter;
        qApp->installEventFilter(&filter);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(&filter);
        return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtLockerUi::stopRequested() { return ProForm->stopRequested() || StopsHeld::requested(); }

void QtLockerUi::working() {
    if (!working_) {
        working_.emplace();
        working_->start();
    }
    // Where no window of the operation shows that it goes on, a notice does, once it takes a while.
    if (!workNoticeShown_ && !ProForm->isVisible() && !InfoForm->isVisible() && working_->elapsed() >= kWorkNoticeMs) {
        workNoticeShown_ = true;
        InfoForm->say(KeyNotice());
        BelongToTheWorkingWindow(InfoForm);
        ShowPainted(InfoForm);
    }
    // What closed dialogs uncovered is painted again; the user's input waits, as between files.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtLockerUi::workDone() {
    working_.reset();
    if (std::exchange(workNoticeShown_, false)) {
        InfoForm->hide();
        InfoForm->say();
    }
}

void QtLockerUi::clearErrors() { FehlerForm->ListBox1->clear(); }

void QtLockerUi::addError(const std::string& line) { FehlerForm->ListBox1->addItem(Q(line)); }

int QtLockerUi::errorCount() { return FehlerForm->ListBox1->count(); }

void QtLockerUi::showErrors() { FehlerForm->showModal(); }

void QtLockerUi::clearNames() { ViewForm->clearEntries(); }

bool QtLockerUi::addName(const ListedEntry& entry) { return ViewForm->addEntry(Q(entry.name), entry.folder); }

std::optional<std::int64_t> QtLockerUi::contentListMax() const { return kViewRowsMax; }

void QtLockerUi::showNames(const ContentActions& actions) {
    ViewForm->offer(static_cast<bool>(actions.extract), static_cast<bool>(actions.convert),
                    static_cast<bool>(actions.changePassword), static_cast<bool>(actions.open));
    // "Öffnen": the container mounted in a folder of its own while the list stays; the list closes
    // it when it closes, asking where a file of it is still open elsewhere.
    std::unique_ptr<TContentFolder> opened;
    const auto closeOpened = [&] {
        if (opened && !opened->close(ViewForm)) return false;
        opened.reset();
        ViewForm->showOpened(false);
        return true;
    };
    ViewForm->closing = closeOpened;
    ViewForm->tellKeys(actions.passwords, actions.recipients);
    // Each action is a whole operation with its own windows over the list, which stays open for the
    // next. What escapes one goes to the general error display, as from the main window.
    const auto run = [](const std::function<OperationResult()>& action) {
        RunWithWindows([&](QtLockerUi&) { return action(); });
        // Back to the list: Return then closes it with OK, as drawn, instead of running the
        // button's work again.
        ViewForm->ListBox1->setFocus(Qt::OtherFocusReason);
    };
    const QMetaObject::Connection extracting = QObject::connect(ViewForm->ExtractBtn, &QPushButton::clicked, ViewForm, [&] {
        run([&] { return actions.extract(ViewForm->selectedEntries()); });
    });
    const QMetaObject::Connection converting = QObject::connect(ViewForm->ConvertBtn, &QPushButton::clicked, ViewForm,
                                                                [&] { run(actions.convert); });
    const QMetaObject::Connection changing = QObject::connect(ViewForm->PasswordBtn, &QPushButton::clicked, ViewForm,
                                                              [&] { run(actions.changePassword); });
    const QMetaObject::Connection opening = QObject::connect(ViewForm->OpenBtn, &QPushButton::clicked, ViewForm, [&] {
        if (opened) {
            closeOpened();
            return;
        }
        run([&] {
            opened = TContentFolder::Open(actions, actions.containerPath, ViewForm);
            return OperationResult{OperationStatus::Done, {}};
        });
        ViewForm->showOpened(opened != nullptr);
    });
    if (openAtOnce_) {
        openAtOnce_ = false;
        QTimer::singleShot(0, ViewForm->OpenBtn, [] { ViewForm->OpenBtn->click(); });
    }
    ViewForm->showModal();
    ViewForm->closing = nullptr;
    // The list ended otherwise than by its own close (the program ends): the folder goes with it.
    if (opened) opened->close(ViewForm, false);
    opened.reset();
    QObject::disconnect(opening);
    QObject::disconnect(extracting);
    QObject::disconnect(converting);
    QObject::disconnect(changing);
    ViewForm->offer(false, false);
    ViewForm->tellKeys(0, 0);
    // What the rows took is given back at once, not when the next list is made.
    ViewForm->clearEntries();
}

}  // namespace rz::ui
