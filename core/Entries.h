// What both container formats share about an entry: how its source is opened and read, and what
// writing it can come to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rz {

// Bytes read or written in one call; a multiple of the block size. Larger writes make the kernel
// put a file's page cache in larger pieces; on a virtual machine that hands free memory back to its
// host, extracting 1 GiB with 64 KiB writes took about half the time of 256 KiB writes in most of
// the side-by-side runs.
inline constexpr std::size_t kIoChunk = 64 * 1024;

// While a large entry's data goes through, its reader or writer reports every this many bytes.
inline constexpr std::int64_t kDataProgressStep = 4 * 1024 * 1024;

// Told the bytes of an entry's data done so far and the entry's length as known at its start;
// called after every kDataProgressStep bytes, never at the entry's end. Lets a caller keep its
// windows painted and move a progress bar within a large entry.
using DataProgress = std::function<void(std::int64_t done, std::int64_t length)>;

// Reads from source until size bytes are there or a read returns 0: files in /proc and /sys, on FUSE
// and on some network mounts return less than asked before their end. atEnd tells which. The count
// read, or -1 on failure.
std::int64_t ReadFully(File& source, std::uint8_t* data, std::size_t size, bool& atEnd);

enum class EntryOutcome {
    EntryWritten,
    SourceNotOpened,
    // The source could not be read to its end or changed while it was read: it is not stored, and
    // the container goes on.
    DataIncomplete,
    // The source is longer than one entry of the format can hold (KRY: kMaxEntryLength); not
    // stored, and the container goes on. Told apart so that the user learns of the format's limit.
    EntryTooLarge,
    // The source would take the container to the format's limit (KRY: 2^31 bytes); not stored,
    // and the container goes on with the sources that still fit.
    ContainerTooLarge,
    // The name cannot be stored as one name: a component holds the separator the container keeps
    // between folders ("\" inside a Linux file name). The source is not opened.
    NameNotStorable,
    // The name is not UTF-8 (see NameRefusal::NotUtf8): it would come back as another name. The
    // source is not opened.
    NameNotUtf8,
    // The source is the container itself, which is never part of its own content.
    LeftOut,
    // A write to the container itself failed (no space, quota, I/O error): the container cannot be
    // made, and every entry after this one gives the same.
    ContainerNotWritten,
};

// The files a container leaves out of its content: the container itself, and those it is told of
// (the file it replaces).
class LeftOutFiles {
public:
    explicit LeftOutFiles(File& container) { selfKnown_ = container.info(self_); }
    void add(const FileInfo& file) { others_.push_back(file); }
    bool contains(const FileInfo& file) const;

private:
    FileInfo self_;
    bool selfKnown_ = false;
    std::vector<FileInfo> others_;
};

// The source of an entry, open, with what is stored of it beside its data.
struct EntrySource {
    std::unique_ptr<File> file;
    // Its times and attributes (now and "unreadable" when they cannot be read), length and identity
    // as they were when it was opened.
    FileInfo info;
    bool statusKnown = false;
    // Whether the file is still as it was opened, asked once it has been read to its end: a file
    // written to meanwhile may have given a mix of old and new bytes that never existed together.
    // One whose status could not be read at opening is taken as read.
    bool unchanged();
};

// The outcome of an entry whose name cannot be stored for this reason.
EntryOutcome RefusedNameOutcome(NameRefusal refused);

// Opens the source of an entry, relativeName below lockedFolder. Gives the outcome that ends the
// entry here (the source cannot be opened, its length is unknown, or it is left out), or nothing
// when the entry goes on with source.
std::optional<EntryOutcome> OpenEntrySource(FileSystem& fs, const std::string& lockedFolder,
                                            const std::string& relativeName, const LeftOutFiles& leftOut,
                                            EntrySource& source);

}  // namespace rz
