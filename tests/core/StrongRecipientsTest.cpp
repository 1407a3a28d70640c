// Containers locked for X25519 recipients: keys in age's encoding, the recipient slot as the format
// document builds it, the table of slots of version 4, and changes of the slots stopped at every write.
#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>
#include <string>
#include <vector>

#include "StrongSeal.h"
#include "StrongTestSupport.h"
#include "core/LittleEndian.h"
#include "core/strong/StrongContainerV3.h"
#include "core/strong/StrongRecipients.h"
#include "platform/MemoryFile.h"

namespace rz {
namespace {

using testing::MemorySources;
using Reader = StrongContainerV3Reader;

// Made by Debian's age-keygen.
const std::string kAgeSecret = "AGE-SECRET-KEY-1LF7F3X4S5SASFVVJJGATMF0SKWXF5PEP05R4SD7R6PWLF2LYJGHS949T4Z";
const std::string kAgePublic = "age1dma6vhfcz3qf7xw9a0vpxts0r3whre8hymjjhq5slsgpn2yp8p4qv7qfyu";
const std::string kPassword = "Schl\xC3\xBCssel 1";

std::unique_ptr<X25519Identity> Identity(const std::string& text) {
    auto identity = std::make_unique<X25519Identity>();
    EXPECT_EQ(ParseIdentity(text, *identity), KeyTextError::None) << text;
    return identity;
}

std::unique_ptr<X25519Identity> FreshIdentity() {
    auto identity = std::make_unique<X25519Identity>();
    EXPECT_TRUE(NewIdentity(*identity));
    return identity;
}

StrongV3WriterOptions ForRecipients(std::vector<X25519Recipient> recipients, bool password) {
    StrongV3WriterOptions options;
    options.keyDerivation = testing::kCheapestKey;
    options.recipients = std::move(recipients);
    options.password = password;
    return options;
}

std::string Lock(StrongV3WriterOptions options, const std::string& text = "Hallo, Welt!\n") {
    MemorySources fs;
    fs.add("src/Notiz.txt", text, {1, 2, 3});
    MemoryFile container;
    StrongContainerV3Writer writer(fs, container, std::move(options));
    EXPECT_TRUE(writer.WriteContainerHeader(kPassword));
    EXPECT_EQ(writer.WriteEntry("src", "Notiz.txt"), EntryOutcome::EntryWritten);
    EXPECT_TRUE(writer.Finish());
    return container.bytes();
}

// The text of the one entry, read with identities (or the password where none are given); what
// stopped the reader otherwise.
std::string Opened(const std::string& bytes, const std::vector<std::unique_ptr<X25519Identity>>* identities) {
    MemoryFile file(bytes);
    Reader reader(file);
    if (reader.CheckContainerHeader() != Reader::Header::Found) return "header";
    const auto answer = identities ? reader.CheckContainerIdentities(*identities) : reader.CheckContainerPassword(kPassword);
    if (answer != Reader::Password::Accepted) return "refused";
    if (reader.ReadIndex() != Reader::Index::Found) return "index";
    MemoryFile sink;
    if (!reader.DecodeEntry(0, &sink).complete()) return "data";
    return sink.bytes();
}

std::vector<std::unique_ptr<X25519Identity>> One(std::unique_ptr<X25519Identity> identity) {
    std::vector<std::unique_ptr<X25519Identity>> list;
    list.push_back(std::move(identity));
    return list;
}

TEST(StrongRecipients, KeysReadAndWriteAsAgeKeygenDoes) {
    const auto identity = Identity(kAgeSecret);
    EXPECT_EQ(RecipientText(identity->recipient), kAgePublic);
    EXPECT_EQ(IdentityText(*identity), kAgeSecret);
    X25519Recipient recipient;
    ASSERT_EQ(ParseRecipient(kAgePublic, recipient), KeyTextError::None);
    EXPECT_EQ(recipient, identity->recipient);
    // A key made here reads back as itself.
    const auto made = FreshIdentity();
    const auto again = Identity(IdentityText(*made));
    EXPECT_EQ(again->recipient, made->recipient);
    EXPECT_EQ(RecipientText(made->recipient).substr(0, 4), "age1");
}

TEST(StrongRecipients, RefusedKeysSayWhy) {
    std::string mistyped = kAgePublic;
    mistyped[10] = mistyped[10] == 'q' ? 'p' : 'q';
    std::string mixed = kAgePublic;
    mixed[5] = static_cast<char>(mixed[5] - 'a' + 'A');
    std::string upper = kAgePublic;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::uint8_t> zeros(32, 0), short31(31, 7), plugin(33, 7);
    struct Case {
        std::string text;
        bool identity;
        KeyTextError error;
    };
    const Case cases[] = {
        {"", false, KeyTextError::Empty},
        {"hallo", false, KeyTextError::NotAKey},
        {mistyped, false, KeyTextError::Checksum},
        {mixed, false, KeyTextError::NotAKey},
        {upper, false, KeyTextError::NotAKey},
        {kAgeSecret, false, KeyTextError::WrongKind},
        {kAgePublic, true, KeyTextError::WrongKind},
        {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGVzc2gga2V5 user@host", false, KeyTextError::SshKey},
        {Bech32Encode("age1yubikey", plugin.data(), plugin.size()), false, KeyTextError::OtherPrefix},
        {Bech32Encode("age", short31.data(), short31.size()), false, KeyTextError::WrongLength},
        {Bech32Encode("age", zeros.data(), zeros.size()), false, KeyTextError::Unusable},
        {kAgeSecret.substr(0, kAgeSecret.size() - 1), true, KeyTextError::Checksum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.identity) {
            X25519Identity identity;
            EXPECT_EQ(ParseIdentity(c.text, identity), c.error);
        } else {
            X25519Recipient recipient;
            EXPECT_EQ(ParseRecipient(c.text, recipient), c.error);
        }
    }
    // Files: comments and empty lines left out, the line refused named, an ssh key file as such.
    std::vector<std::unique_ptr<X25519Identity>> identities;
    const std::string two = "# created: heute\n\n" + kAgeSecret + "\r\n  " + IdentityText(*FreshIdentity()) + "\n";
    EXPECT_EQ(ParseIdentityFile(two, identities).error, KeyTextError::None);
    EXPECT_EQ(identities.size(), 2u);
    const KeyFileError second = ParseIdentityFile("# x\n" + kAgeSecret + "\n" + kAgePublic + "\n", identities);
    EXPECT_EQ(second.line, 3);
    EXPECT_EQ(second.error, KeyTextError::WrongKind);
    EXPECT_EQ(ParseIdentityFile("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n", identities).error,
              KeyTextError::SshKey);
    const KeyFileError none = ParseIdentityFile("# nur ein Kommentar\n", identities);
    EXPECT_EQ(none.line, 0);
    EXPECT_EQ(none.error, KeyTextError::Empty);
    std::vector<X25519Recipient> recipients;
    EXPECT_EQ(ParseRecipientsFile("# Team\n" + kAgePublic + "\n\n" + mistyped + "\n", recipients).line, 4);
}

// The slot as docs/kryx-format.md builds it, from libsodium alone, and the container around it.
TEST(StrongRecipients, ARecipientSlotIsAsTheFormatDocumentSays) {
    std::array<std::uint8_t, 32> fileKey{}, ephemeral{};
    std::array<std::uint8_t, 16> prefix{};
    std::array<std::uint8_t, 24> nonce{};
    for (std::size_t i = 0; i < 32; ++i) fileKey[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 0; i < 32; ++i) ephemeral[i] = static_cast<std::uint8_t>(0x70 + i);
    for (std::size_t i = 0; i < 16; ++i) prefix[i] = static_cast<std::uint8_t>(0x30 + i);
    for (std::size_t i = 0; i < 24; ++i) nonce[i] = static_cast<std::uint8_t>(0x50 + i);
    const auto identity = Identity(kAgeSecret);
    StrongV3WriterOptions options = ForRecipients({identity->recipient}, false);
    options.fixedFileKey = fileKey;
    options.fixedNoncePrefix = prefix;
    options.fixedEphemeral = ephemeral;
    options.fixedRecipientNonce = nonce;
    options.level = 0;
    const std::string bytes = Lock(options);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());

    // Header: magic, version 4, 8 slots (one key and room for two more, rounded up to eight).
    ASSERT_GT(bytes.size(), 64u + 8 * 128);
    EXPECT_EQ(GetU16(b + 8), 4);
    EXPECT_EQ(GetU16(b + 10), 8);
    EXPECT_EQ(std::string(bytes, 16, 16), std::string(prefix.begin(), prefix.end()));

    // The slot: kind 25519, zeros, the tag, the ephemeral share, the nonce, the wrapped file key.
    std::uint8_t slot[128] = {};
    PutU16(slot, 25519);
    std::uint8_t tagKey[32];
    crypto_kdf_derive_from_key(tagKey, 32, 2, "KRYXv3sk", fileKey.data());
    crypto_generichash(slot + 8, 16, identity->recipient.key.data(), 32, tagKey, 32);
    crypto_scalarmult_base(slot + 24, ephemeral.data());
    std::memcpy(slot + 56, nonce.data(), 24);
    std::uint8_t material[96];
    ASSERT_EQ(crypto_scalarmult(material, ephemeral.data(), identity->recipient.key.data()), 0);
    std::memcpy(material + 32, slot + 24, 32);
    std::memcpy(material + 64, identity->recipient.key.data(), 32);
    std::uint8_t wrapping[32];
    crypto_generichash(wrapping, 32, material, 96, reinterpret_cast<const std::uint8_t*>("KRYX X25519 slot"), 16);
    std::uint8_t ad[64 + 80];
    std::memcpy(ad, b, 64);
    std::memcpy(ad + 64, slot, 80);
    crypto_aead_xchacha20poly1305_ietf_encrypt(slot + 80, nullptr, fileKey.data(), 32, ad, sizeof ad, nullptr,
                                               nonce.data(), wrapping);
    EXPECT_EQ(std::string(bytes, 64, 128), std::string(reinterpret_cast<const char*>(slot), 128));
    // The other seven are empty, and the chunks begin behind them, sealed as in version 3.
    EXPECT_EQ(std::string(bytes, 192, 7 * 128), std::string(7 * 128, '\0'));

    // A known answer for the whole container (its one block stored).
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, b, bytes.size());
    std::string hex(2 * sizeof digest + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
    hex.pop_back();
    EXPECT_EQ(bytes.size(), 1318u);
    EXPECT_EQ(hex, "23f39cfc06659d9f3a864402eb482af1402aed936004207befee79975fe5403e");

    const auto identities = One(Identity(kAgeSecret));
    EXPECT_EQ(Opened(bytes, &identities), "Hallo, Welt!\n");
    // No password opens it, no other identity, and nothing of it opens once the header is changed.
    EXPECT_EQ(Opened(bytes, nullptr), "refused");
    const auto stranger = One(FreshIdentity());
    EXPECT_EQ(Opened(bytes, &stranger), "refused");
    for (const std::size_t at : {std::size_t{20}, std::size_t{64 + 9}, std::size_t{64 + 30}, std::size_t{64 + 100}}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        EXPECT_EQ(Opened(changed, &identities), "refused") << at;
    }
}

TEST(StrongRecipients, ATeamOfSixteenAndAPasswordEachOpenWithoutAKeyDerivationForTheKeys) {
    std::vector<std::unique_ptr<X25519Identity>> team;
    std::vector<X25519Recipient> recipients;
    for (int i = 0; i < 16; ++i) {
        team.push_back(FreshIdentity());
        recipients.push_back(team.back()->recipient);
    }
    const std::string bytes = Lock(ForRecipients(recipients, true));
    MemoryFile file(bytes);
    Reader reader(file);
    ASSERT_EQ(reader.CheckContainerHeader(), Reader::Header::Found);
    EXPECT_EQ(reader.version(), 4);
    EXPECT_EQ(reader.slotCount(), 24u);
    EXPECT_EQ(reader.slotState(0), KeySlotState::Password);
    for (std::size_t i = 1; i <= 16; ++i) EXPECT_EQ(reader.slotState(i), KeySlotState::Recipient) << i;
    EXPECT_EQ(reader.slotState(17), KeySlotState::Empty);
    testing::RecordedDerivations().clear();
    for (auto& member : team) {
        const auto alone = One(std::move(member));
        EXPECT_EQ(Opened(bytes, &alone), "Hallo, Welt!\n");
    }
    EXPECT_TRUE(testing::RecordedDerivations().list.empty());
    EXPECT_EQ(Opened(bytes, nullptr), "Hallo, Welt!\n");
}

TEST(StrongRecipients, AVersion4HeaderWithATableItCannotHoldIsDamaged) {
    const auto identity = FreshIdentity();
    const std::string bytes = Lock(ForRecipients({identity->recipient}, false));
    for (const std::uint16_t slots : {0, 257, 5000}) {
        std::string changed = bytes;
        PutU16(reinterpret_cast<std::uint8_t*>(changed.data()) + 10, slots);
        MemoryFile file(changed);
        EXPECT_EQ(Reader(file).CheckContainerHeader(), Reader::Header::Damaged) << slots;
    }
    MemoryFile cut(bytes.substr(0, 64 + 3 * 128));
    EXPECT_EQ(Reader(cut).CheckContainerHeader(), Reader::Header::Damaged);
}

// An update file whose writes stop reaching the disk after a number of them, as a process killed
// there leaves it: nothing it would have put back afterwards arrives either.
class KilledAfter final : public UpdateFile {
public:
    KilledAfter(std::string bytes, int writes) : file_(std::move(bytes)), left_(writes) {}
    std::string bytes() const { return file_.bytes(); }
    std::int64_t read(void* data, std::size_t size) override { return file_.read(data, size); }
    std::int64_t write(const void* data, std::size_t size) override {
        if (left_ <= 0) return static_cast<std::int64_t>(size);
        --left_;
        return file_.write(data, size);
    }
    bool seek(std::int64_t position) override { return file_.seek(position); }
    std::int64_t position() override { return file_.position(); }
    std::int64_t length() override { return file_.length(); }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }
    bool flush() override { return true; }

private:
    MemoryFile file_;
    int left_;
};

TEST(StrongRecipients, ChangesOfTheSlotsStoppedAtAnyWriteLeaveAContainerTheOldOrTheNewKeysOpen) {
    const auto owner = FreshIdentity();
    const auto colleague = FreshIdentity();
    const std::string bytes = Lock(ForRecipients({owner->recipient}, true));
    const auto owners = One(Identity(IdentityText(*owner)));
    const auto colleagues = One(Identity(IdentityText(*colleague)));
    struct Step {
        const char* what;
        SlotChange::Kind kind;
        const std::vector<std::unique_ptr<X25519Identity>>* with;  // else the password
        const char* after;
    };
    const Step steps[] = {{"add", SlotChange::Kind::AddRecipient, &owners, "owner colleague password"},
                          {"remove", SlotChange::Kind::RemoveRecipient, nullptr, "colleague password"},
                          {"remove password", SlotChange::Kind::RemovePassword, &colleagues, "colleague "},
                          {"new password", SlotChange::Kind::NewPassword, &colleagues, "colleague password"}};
    // What opens a container.
    const auto opens = [&](const std::string& c) {
        std::string who;
        if (Opened(c, &owners) == "Hallo, Welt!\n") who += "owner ";
        if (Opened(c, &colleagues) == "Hallo, Welt!\n") who += "colleague ";
        if (Opened(c, nullptr) == "Hallo, Welt!\n") who += "password";
        return who;
    };
    std::string current = bytes;
    EXPECT_EQ(opens(current), "owner password");
    for (const Step& step : steps) {
        SlotChange change;
        change.kind = step.kind;
        change.recipient = step.kind == SlotChange::Kind::RemoveRecipient ? owner->recipient : colleague->recipient;
        change.newPassword = [] { return std::optional<Secret>(Secret(kPassword)); };
        StrongOpener opener{kPassword};
        opener.identities = step.with;
        const std::string before = opens(current);
        for (int writes = 0;; ++writes) {
            SCOPED_TRACE(std::string(step.what) + " stopped after " + std::to_string(writes) + " writes");
            KilledAfter file(current, writes);
            const PasswordChangeReport report = ChangeStrongSlots(file, opener, change, testing::kCheapestKey);
            const std::string left = opens(file.bytes());
            if (report.outcome == PasswordChange::Changed) {
                EXPECT_EQ(left, step.after);
                current = file.bytes();
                break;
            }
            EXPECT_EQ(report.outcome, PasswordChange::Unverified);
            EXPECT_TRUE(left == before || left == step.after) << left;
            ASSERT_LT(writes, 4);
        }
    }
    // Nothing is taken out that would leave no key: the colleague's is the last one now but for
    // the password, which goes first.
    KilledAfter file(current, 100);
    SlotChange last;
    last.kind = SlotChange::Kind::RemovePassword;
    StrongOpener opener{kPassword};
    EXPECT_EQ(ChangeStrongSlots(file, opener, last, testing::kCheapestKey).outcome, PasswordChange::Changed);
    last.kind = SlotChange::Kind::RemoveRecipient;
    last.recipient = colleague->recipient;
    opener.identities = &colleagues;
    KilledAfter again(file.bytes(), 100);
    EXPECT_EQ(ChangeStrongSlots(again, opener, last, testing::kCheapestKey).outcome, PasswordChange::LastKey);
    EXPECT_EQ(again.bytes(), file.bytes());
}

}  // namespace
}  // namespace rz
