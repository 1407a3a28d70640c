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
    // "rerorezu CONTAINER", as a file manager starts it, opens on that container.
    rz::ui::ShowMainForm(QCoreApplication::arguments());
    application.exec();
    rz::ui::DestroyForms();
    return 0;
}
