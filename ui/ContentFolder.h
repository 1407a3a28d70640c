// "Öffnen" in the content list: the container's tree mounted read-only (FUSE) in a private folder
// under $XDG_RUNTIME_DIR and shown in the user's file manager, until "Schließen", the list's end or
// the program's.
//
// The mount is served in this process, on a thread of its own: the password and keys stay in this
// process's locked memory (no second process to hand them to), and a crash takes the mount with it
// instead of leaving the tree readable behind a program that is gone; the dead mount point such a
// crash leaves is cleared at the next start.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "mount/ContentMount.h"
#include "operations/ContainerContent.h"
#include "operations/Operations.h"

namespace rz::ui {

// The folder the mounts go in, made private (0700) where missing: $XDG_RUNTIME_DIR/rerorezu, or
// beside Qt's stand-in for it where the variable is not set.
QString ContentFoldersBase();

// What shows a folder to the user: the desktop's file manager (QDesktopServices). Tests put their
// own in its place; an empty one gives back the desktop's.
using FolderOpener = std::function<void(const QString& folder)>;
void SetFolderOpener(FolderOpener opener);

struct Served;

class TContentFolder {
public:
    ~TContentFolder();
    TContentFolder(const TContentFolder&) = delete;
    TContentFolder& operator=(const TContentFolder&) = delete;

    // Makes the folder for the container at containerPath, opens the container through open (its
    // windows over parent), mounts it there and shows the folder; null where any step fails, the
    // user told why in a box (or, for the walk, in its own windows).
    static std::unique_ptr<TContentFolder> Open(const ContentActions& actions, const std::string& containerPath,
                                                QWidget* parent);

    const QString& folder() const { return folder_; }
    // Takes the mount away and removes its folder. Where a file of it is still open in another
    // program the user is asked: closed all the same (it disappears at once and is let go once that
    // program closes the file), or kept open (false). With ask false, it is closed all the same.
    bool close(QWidget* parent, bool ask = true);

private:
    TContentFolder() = default;

    QString folder_;
    // The content and its mount, shared with the thread that serves it.
    std::shared_ptr<Served> served_;
    std::thread serving_;
};

// Every content folder still open is closed (lazily where in use): the program is ending.
void CloseEveryContentFolder();

// Mounts of containers under ContentFoldersBase() that a program which ended without closing them
// left behind (they answer nothing) are taken away, and the empty folders there removed.
void ClearContentFoldersLeftBehind();

}  // namespace rz::ui
