// Stored entry names: how they are shown and where they may be extracted to.
//
// A container holds each name as 8-bit bytes with "\" between components. Containers made on Linux
// hold UTF-8 (a lock stores no other name); containers made on German Windows hold Windows-1252. Names are turned into UTF-8
// before anything shows them or creates a file from them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rz {

// The stored name as UTF-8: unchanged when it already is valid UTF-8, else read as Windows-1252.
std::string StoredNameToUtf8(std::string_view stored);

// The stored name as users see it in lists and messages: UTF-8 (see StoredNameToUtf8), with "/"
// between folders where the container stores "\".
std::string ShownName(std::string_view stored);

// Whether the entry stored as stored is chosen by a name as ShownName gives it: the same name, or a
// folder it lies in. Trailing "/" of chosen do not count.
bool ChosenBy(std::string_view stored, std::string_view chosen);

// The Windows-1252 bytes of a UTF-8 text, or nothing when it is not valid UTF-8 or holds a
// character that Windows-1252 has no byte for.
std::optional<std::string> Utf8ToWindows1252(std::string_view utf8);
// The same, each byte handed to put as it is made, for a caller that keeps them where no copy
// stays behind (a password); false as above, after some bytes may have been handed over.
bool ToWindows1252(std::string_view utf8, const std::function<void(char)>& put);

// The relative path, components joined with "/", under which a decoded name may be extracted, or
// nothing when the name must not be: empty, absolute ("\x", "/x"), carrying a drive ("C:\x", "C:x"),
// with an empty, "." or ".." component, or holding a NUL byte. Both "\" and "/" separate components.
std::optional<std::string> SafeRelativePath(std::string_view name);

}  // namespace rz
