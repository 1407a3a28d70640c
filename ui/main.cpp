// Rerorezu: locks a folder tree into one password-protected container, unlocks and lists it.
#include "platform/FileSystem.h"
#include "ui/Application.h"
#include "ui/MainUnit.h"

int main(int argc, char** argv) {
    // The folder trees read the file system directly; there is no shell component to initialise
    // before the windows are made.
    rz::ui::TApplication application(argc, argv);
    // Ended by a signal (a session that logs out), the program leaves no half-written file behind.
    rz::RemoveTemporariesOnSignals();
    rz::ui::PrepareApplication();
    rz::ui::CreateForms();
    rz::ui::MainForm->show();
    application.exec();
    rz::ui::DestroyForms();
    return 0;
}
