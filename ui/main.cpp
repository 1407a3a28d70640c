// Rerorezu: locks a folder tree into one password-protected container, unlocks and lists it.
#include "platform/FileSystem.h"
#include "ui/Application.h"
#include "ui/ContentFolder.h"
#include "ui/MainUnit.h"

int main(int argc, char** argv) {
    // The folder trees read the file system directly; there is no shell component to initialise
    // before the windows are made.
    rz::ui::TApplication application(argc, argv);
    // Ended by a signal (a session that logs out), the program leaves no half-written file behind.
    rz::RemoveTemporariesOnSignals();
    rz::ui::PrepareApplication();
    // A container opened ("Öffnen") when the program ended without closing it left a mount point
    // that answers nothing: taken away before anything else.
    rz::ui::ClearContentFoldersLeftBehind();
    rz::ui::CreateForms();
    // "rerorezu CONTAINER", as a file manager starts it, opens on that container.
    rz::ui::ShowMainForm(QCoreApplication::arguments());
    application.exec();
    // Whatever is still open in the file manager is closed with the program.
    rz::ui::CloseEveryContentFolder();
    rz::ui::DestroyForms();
    return 0;
}
