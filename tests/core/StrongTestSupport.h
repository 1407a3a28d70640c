// What the tests of both KRYX versions share: sources held in memory, hex for known-answer tests,
// and the record of every key derivation the process makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MemoryFile.h"

namespace rz::testing {

// core_tests is linked with --wrap=crypto_pwhash: every key derivation of the process passes through
// StrongTestSupport.cpp and is recorded here, so that a test can tell whether, and with which limits,
// a key was derived.
struct Derivation {
    unsigned long long opsLimit;
    std::size_t memLimit;
};
struct Derivations {
    std::vector<Derivation> list;
    std::mutex mutex;  // some tests derive in two threads at once
    void clear() {
        std::lock_guard lock(mutex);
        list.clear();
    }
};
Derivations& RecordedDerivations();

// A source file held in memory that reports the status it was given.
class SourceFile final : public File {
public:
    SourceFile(std::string bytes, FileInfo info) : bytes_(std::move(bytes)), info_(info) {}
    std::int64_t read(void* data, std::size_t size) override { return bytes_.read(data, size); }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t position) override { return bytes_.seek(position); }
    std::int64_t position() override { return bytes_.position(); }
    std::int64_t length() override { return bytes_.length(); }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo& out) override {
        out = info_;
        out.length = bytes_.length();
        return true;
    }
    bool setTimes(const FileTimes&) override { return false; }

private:
    MemoryFile bytes_;
    FileInfo info_;
};

// Files to lock, held in memory under full paths ("src/a/b"); nothing else of a file system.
class MemorySources final : public SourceFileSystem {
public:
    static constexpr FileTime kNow = 133'000'000'000'000'000;

    // The returned status may be changed further (its mode, say) until the file is opened.
    FileInfo& add(const std::string& path, std::string bytes, FileTimes times = {}, std::uint32_t attributes = kAttrArchive) {
        Source& s = files_[path];
        s.bytes = std::move(bytes);
        s.info.times = times;
        s.info.attributes = attributes;
        s.info.mode = 0644;
        s.info.regular = true;
        s.info.inode = files_.size() + 1000;
        return s.info;
    }
    std::unique_ptr<File> openRead(const std::string& path) override {
        const auto it = files_.find(path);
        if (it == files_.end()) return nullptr;
        return std::make_unique<SourceFile>(it->second.bytes, it->second.info);
    }
    FileTime now() override { return kNow; }

private:
    struct Source {
        std::string bytes;
        FileInfo info;
    };
    std::map<std::string, Source> files_;
};

std::string Hex(std::string_view bytes);
std::string Unhex(std::string_view hex);

// Checks what is written against the content of a sparse file (zeros and a few marks) without
// keeping it.
class ExpectingSparse final : public File {
public:
    explicit ExpectingSparse(const std::map<std::int64_t, std::string>& marks) : marks_(marks) {}
    std::int64_t at = 0;
    std::int64_t wrong = 0;  // writes that differ from the file

    std::int64_t write(const void* data, std::size_t n) override {
        static const std::string zeros(64 * 1024, '\0');
        const auto end = at + static_cast<std::int64_t>(n);
        std::string marked;
        for (const auto& [pos, text] : marks_) {
            for (std::int64_t i = 0; i < static_cast<std::int64_t>(text.size()); ++i) {
                if (pos + i < at || pos + i >= end) continue;
                if (marked.empty()) marked = zeros.substr(0, n);
                marked[static_cast<std::size_t>(pos + i - at)] = text[static_cast<std::size_t>(i)];
            }
        }
        const char* expected = marked.empty() ? zeros.data() : marked.data();
        if (n > zeros.size() || std::memcmp(data, expected, n) != 0) ++wrong;
        at = end;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t read(void*, std::size_t) override { return -1; }
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() override { return at; }
    std::int64_t length() override { return at; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }

private:
    const std::map<std::int64_t, std::string>& marks_;
};

}  // namespace rz::testing
