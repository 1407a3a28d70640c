// Start-up: the application object, its title and translations, and the program's windows.
#pragma once

#include <QApplication>
#include <QStringList>

namespace rz::ui {

// The name of the program's desktop entry (without ".desktop"), through which the desktop finds
// the program's icon and name for its windows.
inline constexpr const char* kDesktopFileName = "example.rozired.Rerorezu";

// The application object. An error that escapes an event handler ends that handler only: it is
// shown in the general error display and the message loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Names the desktop entry, chooses the program's language from the environment (German where it
// names German, English otherwise) and loads its translations: the windows' English forms, or Qt's
// German ones (so the save dialog speaks German too); keeps Qt from storing settings on the
// program's behalf and maps the design's fonts to installed ones.
void PrepareApplication();

// Creates every window once, hidden, in this order: MainForm, InfoForm, CodeInForm, DecodePassForm,
// ProForm, FehlerForm, OverrideForm, ViewForm, AboutBox; and sets the window references.
void CreateForms();

// Destroys the windows and clears the references.
void DestroyForms();

// The container a command line names (arguments as QCoreApplication::arguments() gives them, the
// program's name first and Qt's own options already taken out): the first argument that is an
// existing regular file (or a link to one), a relative path taken from the current folder, as a
// clean absolute path; empty when there is none. Anything else is ignored, so that a file
// manager's stale or odd argument still starts the program.
QString ContainerArgument(const QStringList& arguments);

// The folder a command line names, where it names no container: the first argument that is an
// existing folder, as an absolute path without "." and ".." and without a trailing separator; empty
// when there is none.
QString FolderArgument(const QStringList& arguments);

// The first argument that names nothing there is (no file, folder or link), as given; empty when
// there is none.
QString MissingArgument(const QStringList& arguments);

// The box that says a command line's path is not there.
QString MissingArgumentText(const QString& argument);

// Shows the main window made by CreateForms() for the command line arguments: on the unlock tab
// with the container chosen when they name one (see ContainerArgument), else on the lock tab with
// the folder chosen when they name one (see FolderArgument), as always otherwise; where they name
// neither but a path that is not there, a box says so once the main window is up.
void ShowMainForm(const QStringList& arguments);

}  // namespace rz::ui
