// The keys a user gave instead of or beside a password (see KeyChoice), read and checked before
// anything is written: each one refused is named in a box with why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/strong/StrongRecipients.h"
#include "operations/LockerUi.h"
#include "platform/FileSystem.h"

namespace rz {

// The recipients of choice, from its texts and files in that order, each once; nothing after a box.
std::optional<std::vector<X25519Recipient>> ChosenRecipients(LockerUi& ui, FileSystem& fs, const KeyChoice& choice);

// The identities of choice's files into identities; false after a box (a file not read, a key
// refused, a file without one). A file others may read is warned of, as ssh does.
bool ChosenIdentities(LockerUi& ui, FileSystem& fs, const KeyChoice& choice,
                      std::vector<std::unique_ptr<X25519Identity>>& identities);

// One recipient's text, checked; nothing after a box that names it.
std::optional<X25519Recipient> ChosenRecipient(LockerUi& ui, const std::string& text);

}  // namespace rz
