// Reads an arbitrary KRYX container the way unlocking will, data decoded into memory.
// Input: one byte b, then
//   b even:           a byte n, n bytes of typed password, the container's bytes;
//   b odd, b & 2 = 0: an entry count (8 bytes, little-endian) and an entry stream, which the target
//                     seals into a container under the password "p" itself, cut into messages as
//                     the writer cuts it: the way to the reader's handling of content that
//                     authenticates;
//   b odd, b & 2 = 2: an entry count, a byte m, then 1 + m % 4 message words (4 bytes each,
//                     little-endian), then the start of the messages' content: the framing comes
//                     from the input. A word's low 24 bits are the length field written before its
//                     message, bits 24 and 25 the message's tag (0 MESSAGE, 1 PUSH, 2 REKEY,
//                     3 FINAL). A message of length n is sealed from the next n - 17 bytes of the
//                     content, which is the input's rest filled up with zeros and ending with the
//                     count. A length under 17, or more than one byte over the largest a reader
//                     takes, is written with nothing behind it. So a few bytes reach a message of
//                     any length up to one byte over the largest, and an entry stream ending on any
//                     block boundary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzWork.h"
#include "StrongSeal.h"
#include "core/strong/StrongContainerV1.h"
#include "platform/MemoryFile.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) rz::fuzz::Fail("kryx", what);
}

constexpr unsigned char kTagMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kTagFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;

// Whether a message of this length is sealed: one that could hold a tag and a MAC, up to one byte
// over the largest a reader takes. Longer ones the reader refuses from the length field alone.
bool Sealable(std::size_t length) {
    return length >= rz::kStrongMessageOverhead && length <= rz::kStrongMaxMessage + 1;
}

struct Framed {
    std::string container;
    // Every message but the last a whole block tagged MESSAGE, the last tagged FINAL and no longer
    // than the largest: the only framing a writer makes and a reader may take to its end.
    bool asWritten = true;
    // The same up to the first message tagged FINAL, which a reader may take as the end, with what
    // follows as bytes after it.
    bool asWrittenToFinal = false;
};

// A container under password "p" framed as in (after the mode byte and the count) says.
Framed FrameFromInput(std::string_view in, std::uint64_t count) {
    Framed framed;
    if (in.empty()) return framed;
    const std::size_t messages = 1 + static_cast<std::uint8_t>(in[0]) % 4;
    if (in.size() < 1 + 4 * messages) return framed;
    struct Word {
        std::size_t length;
        unsigned char tag;
    };
    std::vector<Word> words;
    std::size_t plainTotal = 0;
    bool beforeFinal = true;
    const auto finalAsWritten = [](const Word& w) {
        return w.tag == kTagFinal && w.length >= rz::kStrongMessageOverhead + 8 && w.length <= rz::kStrongMaxMessage;
    };
    const auto blockAsWritten = [](const Word& w) {
        return w.tag == kTagMessage && w.length == rz::kStrongBlock + rz::kStrongMessageOverhead;
    };
    for (std::size_t i = 0; i < messages; ++i) {
        const auto word = static_cast<std::uint32_t>(rz::testing::ReadLe(in, 1 + 4 * i, 4));
        const Word w{word & 0xFFFFFF, static_cast<unsigned char>((word >> 24) & 3)};
        const bool last = i + 1 == messages;
        if (last ? !finalAsWritten(w) : !blockAsWritten(w)) framed.asWritten = false;
        if (beforeFinal && w.tag == kTagFinal) framed.asWrittenToFinal = finalAsWritten(w);
        if (beforeFinal && w.tag != kTagFinal && !blockAsWritten(w)) beforeFinal = false;  // no longer as written
        if (w.tag == kTagFinal) beforeFinal = false;
        if (Sealable(w.length)) plainTotal += w.length - rz::kStrongMessageOverhead;
        words.push_back(w);
    }
    // The content: the input's rest, zeros up to the count, the count.
    std::string content(in.substr(1 + 4 * messages, plainTotal));
    content.resize(plainTotal, '\0');
    if (plainTotal >= 8) {
        std::string tail;
        rz::testing::AppendLe(tail, count, 8);
        content.replace(plainTotal - 8, 8, tail);
    }
    std::vector<rz::testing::FramedMessage> sealed;
    std::size_t at = 0;
    for (const Word& w : words) {
        if (!Sealable(w.length)) {
            sealed.push_back({w.length, {}, w.tag, false});
            continue;
        }
        const std::size_t plain = w.length - rz::kStrongMessageOverhead;
        sealed.push_back({w.length, content.substr(at, plain), w.tag, true});
        at += plain;
    }
    framed.container = rz::testing::SealFramed("p", sealed);
    return framed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Reader = rz::StrongContainerReader;
    if (size < 1) return 0;
    const bool sealed = data[0] % 2 == 1;
    const bool framedByInput = sealed && (data[0] & 2) != 0;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string password;
    std::string container;
    std::uint64_t count = 0;
    bool asWritten = true;
    bool asWrittenToFinal = true;
    if (sealed) {
        if (in.size() < 8) return 0;
        password = "p";
        count = rz::testing::ReadLe(in, 0, 8);
        if (framedByInput) {
            Framed framed = FrameFromInput(in.substr(8), count);
            container = std::move(framed.container);
            asWritten = framed.asWritten;
            asWrittenToFinal = framed.asWrittenToFinal;
        } else {
            container = rz::testing::SealStream(password, in.substr(8), count);
        }
    } else {
        if (in.empty()) return 0;
        const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
        password = in.substr(1, n);
        container = in.substr(1 + n);
    }

    rz::MemoryFile file(container);
    Reader reader(file);
    if (reader.CheckContainerHeader() != Reader::Header::Found) return 0;
    // Only cheap limits are followed further: a header may ask for seconds of work per input.
    const rz::KeyDerivation& cost = reader.keyDerivation();
    if (cost.opsLimit > 2 || cost.memLimit > 64 * 1024) return 0;
    if (reader.CheckContainerPassword(password) != Reader::Password::Accepted) return 0;
    std::uint64_t entries = 0;
    for (;;) {
        rz::StrongEntryHeader header;
        const Reader::Next next = reader.ReadNextEntry(header);
        if (next != Reader::Next::Entry) {
            // A walk that has ended stays where it ended.
            Check(reader.ReadNextEntry(header) == next, "the walk went on after its end");
            // Messages behind a final one are bytes after the end, which the reader counts and the
            // operations report; the count it matched is then the final message's, not the one the
            // input put at the end of the content.
            if (next == Reader::Next::End && reader.trailingBytes() == 0) {
                if (sealed) Check(entries == count, "an end with another count");
                Check(asWritten, "a container framed as no writer frames one read to its end");
            }
            if (next == Reader::Next::End)
                Check(asWrittenToFinal, "a container framed as no writer frames one read to a final message");
            break;
        }
        ++entries;
        Check(header.length >= 0 && header.name.size() <= rz::kStrongMaxName, "a record out of range");
        rz::MemoryFile sink;
        const Reader::Restored restored = reader.DecodeEntryData(&sink);
        Check(restored.bytes == sink.length() && restored.bytes <= header.length, "more data than the record holds");
        if (restored.complete()) Check(restored.bytes == header.length, "a whole entry of another length");
    }
    Check(reader.position() <= static_cast<std::int64_t>(container.size()), "read past the end");
    return 0;
}
