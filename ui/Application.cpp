#include "ui/Application.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTimer>
#include <QTranslator>
#include <exception>

#include "core/Language.h"
#include "operations/LockerUi.h"
#include "translations/Translations.h"
#include "ui/AboutBoxUnit.h"
#include "ui/CodeInUnit.h"
#include "ui/Controls.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/InfoFUnit.h"
#include "ui/MainUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ProFUnit.h"
#include "ui/ViewFUnit.h"

namespace rz::ui {

namespace {

// A path below a device file: no folder can ever be made there.
constexpr const char* kNoSettingsFolder = "/dev/null/rerorezu-keeps-no-settings";

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowEscapedError(error);
    }
    return false;
}

void PrepareApplication() {
    // No application display name: Qt would append it to every window caption.
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    // Nothing is kept when the program ends. Qt's file dialog would store its history and last
    // folder (where containers were made) in the user's settings; settings are read from and
    // written to a folder that cannot exist, so there are none.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, kNoSettingsFolder);
    // German where the desktop is German, English otherwise (the rule the command line follows);
    // Qt's own dialogs and the numbers, sizes and dates shown follow it.
    rz::SetLanguage(rz::LanguageFromEnvironment());
    rz::AddTranslations(rz::translations::Operations());
    QLocale::setDefault(ProgramLocale());
    const bool german = rz::CurrentLanguage() == rz::Language::German;
    // The windows' English forms are built into the program; Qt's German ones come with Qt.
    const QString catalogue = german ? QStringLiteral("qtbase_de") : QStringLiteral("desktop_en");
    const QString folder = german ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QStringLiteral(":/translations");
    auto* translator = new QTranslator(qApp);
    if (translator->load(catalogue, folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    InstallFontSubstitutes();
}

void CreateForms() {
    MainForm = new TMainForm;
    SetMainWindow(MainForm);
    // The dialogs belong to the main window, so that they stay in front of it and go with it.
    InfoForm = new TInfoForm(MainForm);
    CodeInForm = new TCodeInForm(MainForm);
    DecodePassForm = new TDecodePassForm(MainForm);
    ProForm = new TProForm(MainForm);
    FehlerForm = new TFehlerForm(MainForm);
    OverrideForm = new TOverrideForm(MainForm);
    ViewForm = new TViewForm(MainForm);
    AboutBox = new TAboutBox(MainForm);
}

void DestroyForms() {
    delete MainForm;
    MainForm = nullptr;
    SetMainWindow(nullptr);
    InfoForm = nullptr;
    CodeInForm = nullptr;
    DecodePassForm = nullptr;
    ProForm = nullptr;
    FehlerForm = nullptr;
    OverrideForm = nullptr;
    ViewForm = nullptr;
    AboutBox = nullptr;
}

QString ContainerArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QFileInfo file(arguments[i]);
        if (!arguments[i].isEmpty() && file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
    }
    return {};
}

QString FolderArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QFileInfo folder(arguments[i]);
        if (!arguments[i].isEmpty() && folder.isDir()) return QDir::cleanPath(folder.absoluteFilePath());
    }
    return {};
}

QString MissingArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QFileInfo path(arguments[i]);
        if (!arguments[i].isEmpty() && !path.exists() && !path.isSymLink()) return arguments[i];
    }
    return {};
}

QString MissingArgumentText(const QString& argument) {
    return QCoreApplication::translate("desktop", "Die Datei oder den Ordner \"%1\" gibt es nicht.").arg(argument);
}

void ShowMainForm(const QStringList& arguments) {
    // Shown first, so that the unlock tab is laid out for the window's real size, as when the user
    // turns to it (the tree then gets half of the tab).
    MainForm->show();
    if (const QString container = ContainerArgument(arguments); !container.isEmpty()) {
        MainForm->openContainer(container);
    } else if (const QString folder = FolderArgument(arguments); !folder.isEmpty()) {
        MainForm->openFolder(folder);
    } else if (const QString missing = MissingArgument(arguments); !missing.isEmpty()) {
        // The program starts all the same; the box comes over the main window once it is up.
        QTimer::singleShot(0, MainForm, [missing] {
            ShowMessageBox(MainForm, MissingArgumentText(missing), QCoreApplication::translate("desktop", "Fehler"),
                           kFlagsError);
        });
    }
}

}  // namespace rz::ui
