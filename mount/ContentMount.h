// A container's content served read-only through FUSE: `kry mount`, and the desktop's "Öffnen".
//
// Each request is answered from ContainerContent: lookups, attributes and folder listings from its
// tree, reads of a file's bytes from the parts it reads on demand. The mount is read-only (the
// kernel refuses writes, creations and renames with EROFS), seen by the user who made it alone (no
// allow_other), and lets the kernel keep what it read: the content cannot change under it.
#pragma once

#include <memory>
#include <string>

#include "operations/ContainerContent.h"

struct fuse_session;

namespace rz {

class ContentMount {
public:
    // Serves content, read from the container at containerPath (the mount's name in the system's
    // list of mounts).
    ContentMount(ContainerContent& content, std::string containerPath);
    ~ContentMount();
    ContentMount(const ContentMount&) = delete;
    ContentMount& operator=(const ContentMount&) = delete;

    // Mounts at folder. Empty when mounted, else why not, in the words of the messages.
    std::string mount(const std::string& folder);
    // Answers requests until the mount is taken away (kry umount, fusermount3 -u) or stop() or a
    // signal that the handlers given by catchSignals ends it; then unmounts, where still mounted.
    void serve();
    // SIGINT, SIGTERM and SIGHUP end serve() and the mount with it.
    void catchSignals();
    void stop();

    // What the requests are answered from.
    struct State;

private:
    std::unique_ptr<State> state_;
};

// Whether the FUSE device can be opened: without it, nothing is mounted.
bool FuseDeviceThere();

// Whether folder is the mount point of a container (type fuse.kry), live or left by a process that
// ended without unmounting it.
bool IsContentMount(const std::string& folder);

enum class Unmounted { Done, Busy, NotMounted, Failed };
// Takes away the mount at folder (also one whose process ended), through fusermount3 for a user
// who may not unmount himself; lazy: at once, the container closed once the last file of it is.
// reason tells a failure in the system's words.
Unmounted Unmount(const std::string& folder, bool lazy, std::string* reason = nullptr);

}  // namespace rz
