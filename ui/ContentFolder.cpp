#include "ui/ContentFolder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "operations/Texts.h"
#include "ui/Controls.h"

namespace rz::ui {

namespace {

FolderOpener& Opener() {
    static FolderOpener opener;
    return opener;
}

// The content folders open now, for the program's end.
std::vector<TContentFolder*>& OpenFolders() {
    static std::vector<TContentFolder*> folders;
    return folders;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A folder of this user's alone: made 0700, or one that is there taken back to 0700. 0, or errno.
int MakePrivate(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) == 0) return 0;
    if (errno != EEXIST) return errno;
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return EEXIST;
    if ((st.st_mode & 07777) != 0700 && ::chmod(name.constData(), 0700) != 0) return errno;
    return 0;
}

void FolderNotMade(QWidget* parent, const QString& folder, int error) {
    ShowMessageBox(parent,
                   QCoreApplication::translate("desktop", "Der Ordner (%1) zum Öffnen des Rerorezues konnte nicht "
                                                          "angelegt werden: %2")
                       .arg(folder, QString::fromLocal8Bit(std::strerror(error))),
                   Q(texts::kCaptionError), kFlagsError);
}

// A box said over whatever window is up, from the thread that serves the mount: once each.
void SayLater(const std::string& text) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [text] { ShowMessageBox(QApplication::activeWindow(), Q(text), Q(texts::kCaptionError), kFlagsError); },
        Qt::QueuedConnection);
}

}  // namespace

QString ContentFoldersBase() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir::cleanPath(runtime + "/rerorezu");
}

void SetFolderOpener(FolderOpener opener) { Opener() = std::move(opener); }

// What the serving thread keeps alive: a folder closed lazily is served until its last file is
// closed, after the TContentFolder is gone.
struct Served {
    std::unique_ptr<ContainerContent> content;
    std::unique_ptr<ContentMount> mount;
};

std::unique_ptr<TContentFolder> TContentFolder::Open(const ContentActions& actions, const std::string& containerPath,
                                                     QWidget* parent) {
    if (!FuseDeviceThere()) {
        ShowMessageBox(parent, Q(texts::kNoFuse), Q(texts::kCaptionError), kFlagsError);
        return nullptr;
    }
    const QString base = ContentFoldersBase();
    if (const int error = MakePrivate(base); error != 0) {
        FolderNotMade(parent, base, error);
        return nullptr;
    }
    // Named after the container, as the file manager shows it; a second one opened beside it gets a
    // number.
    const QString name = QFileInfo(Q(containerPath)).fileName();
    QString folder;
    for (int n = 1;; ++n) {
        folder = base + "/" + (n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n));
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) break;
        if (errno != EEXIST || n == 99) {
            FolderNotMade(parent, folder, errno);
            return nullptr;
        }
    }
    const auto removeFolder = [&] { ::rmdir(QFile::encodeName(folder).constData()); };

    ContentOpening opening = actions.open(folder.toStdString());
    if (!opening.content) {
        removeFolder();
        return nullptr;
    }
    auto served = std::make_shared<Served>();
    served->content = std::move(opening.content);
    served->mount = std::make_unique<ContentMount>(*served->content, containerPath);
    if (const std::string reason = served->mount->mount(folder.toStdString()); !reason.empty()) {
        ShowMessageBox(parent, Q(texts::MountNotMade(folder.toStdString(), reason)), Q(texts::kCaptionError),
                       kFlagsError);
        served.reset();
        removeFolder();
        return nullptr;
    }
    served->content->onDamage = [containerPath] { SayLater(texts::LineDamaged(containerPath)); };
    served->content->onChanged = [containerPath] { SayLater(texts::ContainerChanged(containerPath)); };

    std::unique_ptr<TContentFolder> opened(new TContentFolder);
    opened->folder_ = folder;
    opened->served_ = served;
    opened->serving_ = std::thread([served] { served->mount->serve(); });
    OpenFolders().push_back(opened.get());
    if (Opener()) Opener()(folder);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return opened;
}

TContentFolder::~TContentFolder() {
    close(nullptr, false);
    auto& open = OpenFolders();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

bool TContentFolder::close(QWidget* parent, bool ask) {
    if (!serving_.joinable()) return true;
    const std::string folder = folder_.toStdString();
    std::string reason;
    Unmounted unmounted = Unmount(folder, false, &reason);
    bool lazy = false;
    if (unmounted == Unmounted::Busy) {
        if (ask) {
            const QString question = QCoreApplication::translate(
                "desktop",
                "Eine Datei aus dem Rerorezu ist noch in einem Programm offen.\n\n"
                "Soll er trotzdem geschlossen werden? Sein Ordner verschwindet dann sofort, und ganz "
                "geschlossen wird er, sobald das Programm die Datei freigibt. Mit \"Nein\" bleibt er geöffnet.");
            if (ShowMessageBox(parent, question, Q(texts::kCaptionQuestion), kFlagsQuestion) != kResultYes)
                return false;
        }
        lazy = true;
        unmounted = Unmount(folder, true, &reason);
    }
    if (unmounted == Unmounted::Failed || unmounted == Unmounted::Busy) {
        if (ask) {
            ShowMessageBox(parent, Q(texts::UnmountFailed(folder, reason)), Q(texts::kCaptionError), kFlagsError);
            return false;
        }
        // The program ends: the mount cannot outlive it.
        Unmount(folder, true);
        lazy = true;
    }
    // Taken away at once, the mount's requests end now; closed lazily, it is served on until the
    // program that holds a file of it lets go, and the thread then ends by itself.
    if (lazy) serving_.detach();
    else serving_.join();
    served_.reset();
    ::rmdir(QFile::encodeName(folder_).constData());
    auto& open = OpenFolders();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    return true;
}

void CloseEveryContentFolder() {
    const std::vector<TContentFolder*> open = OpenFolders();
    for (TContentFolder* folder : open) folder->close(nullptr, false);
}

void ClearContentFoldersLeftBehind() {
    // The list of mounts names each mount point by its real path.
    const QString real = QFileInfo(ContentFoldersBase()).canonicalFilePath();
    if (real.isEmpty()) return;
    const QDir base(real);
    for (const QString& name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const std::string folder = QFile::encodeName(base.filePath(name)).toStdString();
        // A mount that answers is another running program's: it stays.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        else if (errno == ENOTCONN && IsContentMount(folder)) Unmount(folder, true);
        // Only an empty folder goes; a live mount point refuses.
        ::rmdir(folder.c_str());
    }
}

}  // namespace rz::ui
