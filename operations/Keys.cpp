/*
 * Turns the keys a user chose into checked recipients and identities, and refuses each failing one
 * in an error box. Recipient texts are parsed one by one. Recipient and identity files are first
 * read whole through ReadKeyFile, up to one mebibyte, then parsed, and a parse error names its
 * line. Why turns each parse error into its message. Identity text is wiped as soon as it has been
 * parsed.
 */
#include "operations/Keys.h"

#include <sodium.h>

#include <algorithm>

#include "core/strong/StrongContainerV3.h"
#include "operations/Texts.h"

namespace rz {

namespace {

// Key files are a few lines; a larger file is no key file.
constexpr std::int64_t kKeyFileMax = 1 << 20;

// WrongKind depends on what was expected: a text refused where an identity was wanted is a
// recipient, and the other way round. Unusable and None both end in the generic message.
std::string Why(KeyTextError error, bool identity) {
    switch (error) {
        case KeyTextError::Empty: return texts::kKeyEmpty;
        case KeyTextError::NotAKey: return texts::kKeyNotAKey;
        case KeyTextError::Checksum: return texts::kKeyChecksum;
        case KeyTextError::WrongKind: return identity ? texts::kKeyIsRecipient : texts::kKeyIsIdentity;
        case KeyTextError::OtherPrefix: return texts::kKeyOtherPrefix;
        case KeyTextError::SshKey: return texts::kKeySsh;
        case KeyTextError::WrongLength: return texts::kKeyWrongLength;
        case KeyTextError::Unusable:
        case KeyTextError::None: break;
    }
    return texts::kKeyUnusable;
}

// Returns false so that bool functions can refuse and return in one statement.
bool Refused(LockerUi& ui, const std::string& text) {
    ui.messageBox(text, texts::kCaptionError, kFlagsError);
    return false;
}

// The whole of a small file, wiped when it goes; false where it cannot be read.
bool ReadKeyFile(FileSystem& fs, const std::string& path, std::string& text, std::uint32_t* mode = nullptr) {
    const std::unique_ptr<File> file = fs.openRead(path);
    if (!file) return false;
    FileInfo info;
    // Who may read it, where the file system tells that: a file picked in a browser has no owner.
    if (mode) *mode = file->info(info) && info.modeTellsReaders ? info.mode : 0;
    char buffer[4096];
    for (;;) {
        const std::int64_t n = file->read(buffer, sizeof buffer);
        // A read error or a total past the cap ends the read, e.g. 1048000 bytes held plus 4096
        // read is more than 1048576; whatever was already appended stays in text for the caller to
        // wipe.
        if (n < 0 || static_cast<std::int64_t>(text.size()) + n > kKeyFileMax) {
            sodium_memzero(buffer, sizeof buffer);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    sodium_memzero(buffer, sizeof buffer);
    return true;
}

void Wipe(std::string& text) {
    // clear alone would leave the characters in the string's buffer, so they are overwritten
    // first.
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace

std::optional<X25519Recipient> ChosenRecipient(LockerUi& ui, const std::string& text) {
    X25519Recipient recipient;
    if (const KeyTextError error = ParseRecipient(text, recipient); error != KeyTextError::None) {
        Refused(ui, texts::KeyRefused(texts::kRecipient, ReadablePath(text), Why(error, false)));
        return std::nullopt;
    }
    return recipient;
}

std::optional<std::vector<X25519Recipient>> ChosenRecipients(LockerUi& ui, FileSystem& fs, const KeyChoice& choice) {
    std::vector<X25519Recipient> recipients;
    for (const std::string& text : choice.recipients) {
        const auto recipient = ChosenRecipient(ui, text);
        // The first refused recipient ends the whole choice; its box has already been shown.
        if (!recipient) return std::nullopt;
        recipients.push_back(*recipient);
    }
    for (const std::string& path : choice.recipientFiles) {
        std::string text;
        if (!ReadKeyFile(fs, path, text)) {
            Refused(ui, texts::RecipientsFileNotRead(ReadablePath(path)));
            return std::nullopt;
        }
        const KeyFileError error = ParseRecipientsFile(text, recipients);
        if (error.error != KeyTextError::None) {
            std::string line = text;
            for (int i = 1; i < error.line; ++i) line = line.substr(line.find('\n') + 1);
            line = line.substr(0, line.find('\n'));
            Refused(ui, texts::KeyRefused(texts::RecipientInFile(ReadablePath(path), error.line), ReadablePath(line),
                                          Why(error.error, false)));
            return std::nullopt;
        }
    }
    // A recipient named twice gets one slot.
    std::vector<X25519Recipient> once;
    // Keeps the first occurrence of each recipient in its original order, compared with ==.
    for (const X25519Recipient& r : recipients)
        if (std::find(once.begin(), once.end(), r) == once.end()) once.push_back(r);
    // The distinct recipients, plus one slot if a password is also wanted, must fit within
    // kStrongV4SlotsMax less two.
    if (once.size() + (choice.password ? 1 : 0) > kStrongV4SlotsMax - 2) {
        Refused(ui, texts::kTooManyRecipients);
        return std::nullopt;
    }
    return once;
}

bool ChosenIdentities(LockerUi& ui, FileSystem& fs, const KeyChoice& choice,
                      std::vector<std::unique_ptr<X25519Identity>>& identities) {
    for (const std::string& path : choice.identityFiles) {
        std::string text;
        std::uint32_t mode = 0;
        const bool read = ReadKeyFile(fs, path, text, &mode);
        if (!read) {
            // A failed read may have left part of the secret text behind.
            Wipe(text);
            return Refused(ui, texts::IdentityFileNotRead(ReadablePath(path)));
        }
        const KeyFileError error = ParseIdentityFile(text, identities);
        // The text is wiped before any of the returns below.
        Wipe(text);
        if (error.error == KeyTextError::Empty && error.line == 0)
            return Refused(ui, texts::IdentityFileEmpty(ReadablePath(path)));
        // The secret line itself is not repeated in the box.
        if (error.error != KeyTextError::None)
            return Refused(ui, texts::KeyLineRefused(texts::IdentityInFile(ReadablePath(path), error.line),
                                                     Why(error.error, true)));
        // 0044 are the group- and other-read bits. Mode stays 0 where the file system cannot tell,
        // so no warning is shown then, and the file's identities are still kept.
        if ((mode & 0044) != 0) ui.messageBox(texts::IdentityFileOpen(ReadablePath(path)), texts::kCaptionError, kFlagsInfo);
    }
    return true;
}

}  // namespace rz
