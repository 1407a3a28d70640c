// Start-up: the application object, its title and translations, and the program's windows.
#pragma once

#include <QApplication>

namespace rz::ui {

// The application title, the name of the program's task-bar entry and of its general error display.
inline constexpr const char* kApplicationTitle = "Zoz Ozodevev 2.0";

// The application object. An error that escapes an event handler ends that handler only: it is
// shown in the general error display and the message loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Names the application, loads Qt's German translations (so the save dialog speaks German too) and
// maps the design's fonts to installed ones.
void PrepareApplication();

// Creates every window once, hidden, in this order: MainForm, InfoForm, CodeInForm, DecodePassForm,
// ProForm, FehlerForm, OverrideForm, ViewForm, AboutBox; and sets the window references.
void CreateForms();

// Destroys the windows and clears the references.
void DestroyForms();

}  // namespace rz::ui
