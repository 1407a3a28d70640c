// Rerorezu: locks a folder tree into one password-protected container, unlocks and lists it.
#include "ui/Application.h"
#include "ui/MainUnit.h"

int main(int argc, char** argv) {
    // The folder trees read the file system directly; there is no shell component to initialise
    // before the windows are made.
    rz::ui::TApplication application(argc, argv);
    rz::ui::PrepareApplication();
    rz::ui::CreateForms();
    rz::ui::MainForm->show();
    application.exec();
    rz::ui::DestroyForms();
    return 0;
}
