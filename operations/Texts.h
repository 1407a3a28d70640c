// Every text the locker operations show, word for word, in one place: in German as designed, each
// given in the language the front end chose (core/Language.h), its English form looked up when the
// text is made. A text built around a path or number is one sentence with %1 ... %9, so that English
// puts its words in its own order; pieces chosen by a condition (a file / a folder) are whole texts.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "core/Language.h"

namespace rz::texts {

// A text without anything filled in, in the current language wherever it is used; it stands where
// a std::string does (a box's text, a caption, a line of the error list). The lookup is a function
// that names the German text, so that lupdate finds it.
class Text {
public:
    constexpr Text(const char* (*lookup)()) : lookup_(lookup) {}
    const char* c_str() const { return lookup_(); }
    std::string str() const { return lookup_(); }
    operator std::string() const { return lookup_(); }

    friend std::string operator+(const Text& text, const std::string& tail) { return text.str() + tail; }
    friend std::string operator+(const std::string& head, const Text& text) { return head + text.c_str(); }
    friend std::string operator+(const Text& text, const char* tail) { return text.str() + tail; }
    friend std::string operator+(const char* head, const Text& text) { return head + text.str(); }
    friend bool operator==(const Text& text, const std::string& other) { return other == text.c_str(); }
    friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.c_str(); }

private:
    const char* (*lookup_)();
};

inline constexpr Text kCaptionError{[] { return translate("operations", "Fehler"); }};
inline constexpr Text kCaptionSuccess{[] { return translate("operations", "Erfolgsmeldung"); }};
inline constexpr Text kCaptionQuestion{[] { return translate("operations", "Sicherheitsabfrage"); }};
inline constexpr Text kCaptionStopped{[] { return translate("operations", "Abgebrochen"); }};

// A number as the language writes it: points between the thousands in German ("1.000.000"), commas
// in English ("1,000,000").
inline std::string GroupedNumber(std::uint64_t n) {
    const char separator = CurrentLanguage() == Language::German ? '.' : ',';
    std::string digits = std::to_string(n);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, separator);
    return digits;
}

// Lock.
inline std::string ConfirmLock(const std::string& folder) {
    return Fill(translate("operations", "Wollen Sie das Verzeichnis \"%1\" und alle Unterverzeichnisse in einen "
                                        "Rerorezu einschließen?"),
                {folder});
}
inline constexpr Text kLockSuccess{[] {
    return translate("operations", "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien "
                                   "müssen Sie noch löschen, damit die Dateien nur noch in der kry-Datei vorhanden "
                                   "sind!");
}};
// The same for a strong container, which is a kryx file.
inline constexpr Text kLockSuccessStrong{[] {
    return translate("operations", "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien "
                                   "müssen Sie noch löschen, damit die Dateien nur noch in der kryx-Datei vorhanden "
                                   "sind!");
}};
inline constexpr Text kContainerNotCreated{
    [] { return translate("operations", "Es ist ein Fehler aufgetreten beim Erstellen des Rerorezues!"); }};
// Why a new container could not be written, from the system's error code; empty where no code says
// more than the box itself.
inline std::string WhyNotWritten(int error) {
    switch (error) {
        case ENOSPC: return translate("operations", "Auf dem Datenträger ist kein Platz mehr frei.");
        case EDQUOT: return translate("operations", "Ihr Speicherplatz auf dem Datenträger ist erschöpft.");
        case EACCES:
        case EPERM: return translate("operations", "Sie dürfen in diesen Ordner nicht schreiben.");
        case EROFS:
            return translate("operations", "Der Ordner liegt auf einem Datenträger, der nur gelesen werden kann.");
        case EIO: return translate("operations", "Der Datenträger konnte nicht beschrieben werden.");
        case EEXIST: return translate("operations", "Eine andere Datei hat inzwischen diesen Namen bekommen.");
        // Written into a pipe whose reader is gone.
        case EPIPE:
            return translate("operations", "Das Programm, das den Rerorezu aus der Pipe lesen sollte, hat sie geschlossen.");
        case 0: return {};
        default: return Fill(translate("operations", "Das System meldet den Fehler %1."), {std::to_string(error)});
    }
}
// The closing box of a lock whose container was not created, with why where that is known.
inline std::string ContainerNotCreated(int error) {
    const std::string why = WhyNotWritten(error);
    return why.empty() ? kContainerNotCreated.str() : kContainerNotCreated + " " + why;
}
// Said once, before the password is asked, where the container's folder takes no new file.
inline std::string ContainerFolderNotWritable(const std::string& folder, bool readOnlyMedium) {
    return Fill(readOnlyMedium ? translate("operations", "Der Ordner \"%1\" liegt auf einem Datenträger, der nur "
                                                         "gelesen werden kann; der Rerorezu kann dort nicht erstellt "
                                                         "werden.")
                               : translate("operations", "Sie dürfen nicht in den Ordner \"%1\" schreiben; der "
                                                         "Rerorezu kann dort nicht erstellt werden."),
                {folder});
}
// The last line of a lock whose container was made without the files named above it.
inline std::string LineMadeAnyway(const std::string& containerPath, std::int64_t stored) {
    return stored == 1 ? Fill(translate("operations", "Der Rerorezu (%1) wurde trotzdem erstellt: Er enthält die "
                                                      "eine übrige Datei, ohne die hier genannten."),
                              {containerPath})
                       : Fill(translate("operations", "Der Rerorezu (%1) wurde trotzdem erstellt: Er enthält die %2 "
                                                      "übrigen Dateien, ohne die hier genannten."),
                              {containerPath, std::to_string(stored)});
}
// A lock the user stopped: nothing of it is left.
inline std::string LockStopped(const std::string& containerPath) {
    return Fill(translate("operations", "Das Einschließen wurde abgebrochen. Der Rerorezu \"%1\" wurde nicht "
                                        "erstellt."),
                {containerPath});
}
inline std::string LineNotOpened(const std::string& path) {
    return Fill(translate("operations", "Datei (%1) konnte nicht geöffnet werden."), {path});
}
inline std::string LineNotEncrypted(const std::string& path) {
    return Fill(translate("operations", "Datei (%1) konnte nicht verschlüsselt werden."), {path});
}
// What the lock leaves out besides files it cannot open, each named as what it is, with the reason.
inline std::string LineMayNotBeRead(const std::string& path, bool folder) {
    return Fill(folder ? translate("operations", "Verzeichnis (%1) konnte nicht geöffnet werden: Es darf nicht "
                                                 "gelesen werden.")
                       : translate("operations", "Datei (%1) konnte nicht geöffnet werden: Sie darf nicht gelesen "
                                                 "werden."),
                {path});
}
// A folder whose listing broke off, or could not be started.
inline std::string LineFolderNotRead(const std::string& path) {
    return Fill(translate("operations", "Verzeichnis (%1) konnte nicht vollständig gelesen werden."), {path});
}
inline std::string LineLinkToFolder(const std::string& path) {
    return Fill(translate("operations", "Verknüpfung (%1) wurde nicht verfolgt: Sie führt zu einem Verzeichnis, und "
                                        "Verknüpfungen zu Verzeichnissen werden nicht eingeschlossen."),
                {path});
}
inline std::string LineLinkToNothing(const std::string& path) {
    return Fill(translate("operations", "Verknüpfung (%1) wurde nicht verfolgt: Sie führt ins Leere."), {path});
}
inline std::string LineLinkToSpecial(const std::string& path) {
    return Fill(translate("operations", "Verknüpfung (%1) wurde nicht gelesen: Sie führt nicht zu einer "
                                        "gewöhnlichen Datei."),
                {path});
}
// kind: kPipe, kSocket or kDevice.
inline constexpr Text kPipe{[] { return translate("operations", "Pipe"); }};
inline constexpr Text kSocket{[] { return translate("operations", "Socket"); }};
inline constexpr Text kDevice{[] { return translate("operations", "Gerätedatei"); }};
inline std::string LineNotRegular(const std::string& kind, const std::string& path) {
    return Fill(translate("operations", "%1 (%2) wurde nicht gelesen: Nur gewöhnliche Dateien werden "
                                        "eingeschlossen."),
                {kind, path});
}
// Said once per lock, after the line of the first file a KRY container cannot hold.
inline constexpr Text kLineKryEntryLimit{[] {
    return translate("operations", "Ein *.kry Rerorezu nimmt je Datei höchstens 715.827.882 Bytes auf; ein starker "
                                   "Rerorezu (*.kryx) hat keine solche Grenze.");
}};
inline constexpr Text kLineKryContainerLimit{[] {
    return translate("operations", "Ein *.kry Rerorezu bleibt kleiner als 2 GiB; ein starker Rerorezu (*.kryx) hat "
                                   "keine solche Grenze.");
}};
// Said once per lock, after the line of the first file a strong container cannot list any more.
inline constexpr Text kLineStrongIndexLimit{[] {
    return translate("operations", "Ein starker Rerorezu (*.kryx) verzeichnet höchstens 256 MiB an Namen und "
                                   "Angaben, etwa zwei Millionen Dateien mit Namen von 80 Zeichen; weitere Dateien "
                                   "nimmt er nicht auf.");
}};
inline std::string LineNameNotStorable(const std::string& path, bool folder = false) {
    return Fill(folder ? translate("operations", "Verzeichnis (%1) konnte nicht eingeschlossen werden: \"\\\" trennt "
                                                 "im Rerorezu die Verzeichnisse und darf in keinem Datei- oder "
                                                 "Verzeichnisnamen stehen. Bitte benennen Sie die Datei oder das "
                                                 "Verzeichnis um.")
                       : translate("operations", "Datei (%1) konnte nicht eingeschlossen werden: \"\\\" trennt im "
                                                 "Rerorezu die Verzeichnisse und darf in keinem Datei- oder "
                                                 "Verzeichnisnamen stehen. Bitte benennen Sie die Datei oder das "
                                                 "Verzeichnis um."),
                {path});
}
// A name of another code page than UTF-8; path shows its foreign bytes as "\xE4" (see ReadablePath).
inline std::string LineNameNotUtf8(const std::string& path, bool folder = false) {
    return Fill(folder ? translate("operations", "Verzeichnis (%1) konnte nicht eingeschlossen werden: Der Name "
                                                 "enthält Bytes, die kein UTF-8 sind (hier als \\xHH gezeigt), und "
                                                 "käme beim Herausholen unter einem anderen Namen zurück. Bitte "
                                                 "benennen Sie die Datei oder das Verzeichnis um, z. B. mit convmv.")
                       : translate("operations", "Datei (%1) konnte nicht eingeschlossen werden: Der Name enthält "
                                                 "Bytes, die kein UTF-8 sind (hier als \\xHH gezeigt), und käme beim "
                                                 "Herausholen unter einem anderen Namen zurück. Bitte benennen Sie "
                                                 "die Datei oder das Verzeichnis um, z. B. mit convmv."),
                {path});
}
inline std::string LineNothingStored(const std::string& containerPath) {
    return Fill(translate("operations", "Keine Datei konnte eingeschlossen werden: Der Rerorezu (%1) wurde nicht "
                                        "erstellt."),
                {containerPath});
}

// Opening a container (unlock and listing).
// strong: the file is named as a strong container (".kryx"); the designed text names the other kind.
inline std::string ContainerNotOpened(const std::string& containerPath, bool strong = false) {
    return Fill(strong ? translate("operations", "Die *.kryx Datei (\"%1\") konnte nicht geöffnet werden.")
                       : translate("operations", "Die *.kry Datei (\"%1\") konnte nicht geöffnet werden."),
                {containerPath});
}
inline constexpr Text kNotAContainer{[] { return translate("operations", "Diese Datei ist keine Rerorezu-Datei."); }};
// A strong container of a later version, or with a key derivation this version does not know.
inline constexpr Text kLaterVersion{[] {
    return translate("operations", "Dieser Rerorezu wurde mit einer neueren Version des Programms erstellt und kann "
                                   "mit dieser Version nicht geöffnet werden.");
}};
// Read from a pipe, a container of a kind that is only read from a file (KRY, the strong format
// before version 3).
inline constexpr Text kOnlyFromFile{
    [] { return translate("operations", "Dieser Rerorezu läßt sich nur aus einer Datei lesen, nicht aus einer Pipe."); }};
inline constexpr Text kWrongPassword{
    [] { return translate("operations", "Das Paßwort ist falsch eingegeben worden. Zugriff verweigert."); }};
// Opening a container without unpacking it (kry mount, the desktop's "Öffnen").
inline constexpr Text kNoFuse{[] {
    return translate("operations", "FUSE fehlt (/dev/fuse ist nicht da): Ein Rerorezu kann nicht geöffnet werden, "
                                   "ohne ihn auszupacken.");
}};
inline std::string MountFolderMissing(const std::string& folder) {
    return Fill(translate("operations", "Der Ordner (%1) existiert nicht."), {folder});
}
inline std::string MountNotMade(const std::string& folder, const std::string& reason) {
    return Fill(translate("operations", "Der Rerorezu konnte nicht in (%1) geöffnet werden: %2"), {folder, reason});
}
inline std::string NoContentMount(const std::string& folder) {
    return Fill(translate("operations", "In (%1) ist kein Rerorezu geöffnet."), {folder});
}
inline std::string MountBusy(const std::string& folder) {
    return Fill(translate("operations",
                          "Der Rerorezu in (%1) wird noch benutzt: Eine Datei daraus ist in einem Programm offen."),
                {folder});
}
inline std::string UnmountFailed(const std::string& folder, const std::string& reason) {
    return Fill(translate("operations", "Der Rerorezu in (%1) konnte nicht geschlossen werden: %2"), {folder, reason});
}
inline std::string ContainerChanged(const std::string& containerPath) {
    return Fill(translate("operations", "Der Rerorezu (%1) wurde verändert oder ersetzt, seit er geöffnet wurde: "
                                        "Aus ihm wird nichts mehr gelesen."),
                {containerPath});
}
inline std::string LineDamaged(const std::string& containerPath) {
    return Fill(translate("operations", "Datei (%1) konnte nicht vollständig gelesen werden."), {containerPath});
}
// A key slot of a strong container that is passed over when a password is tried, numbered from 1;
// each followed by what that means where it is said.
inline std::string SlotDamaged(int number) {
    return Fill(translate("operations", "Schlüsselplatz %1 ist beschädigt"), {std::to_string(number)});
}
inline std::string SlotUnknown(int number) {
    return Fill(translate("operations", "Schlüsselplatz %1 ist von einer dieser Version des Programms unbekannten "
                                        "Art"),
                {std::to_string(number)});
}
inline std::string SlotRefused(int number) {
    return Fill(translate("operations", "Schlüsselplatz %1 übersteigt mit seinem Rechenaufwand die Grenzen dieser "
                                        "Version des Programms"),
                {std::to_string(number)});
}
// After the wrong-password text, and in the container test's message.
inline std::string SlotNotTried(const std::string& slot) {
    return Fill(translate("operations", "%1 und wurde nicht versucht: Ein Paßwort, das nur dort steht, öffnet den "
                                        "Rerorezu nicht."),
                {slot});
}
inline std::string SlotNotUsed(const std::string& slot) {
    return Fill(translate("operations", "%1 und wird nicht benutzt; wird das Paßwort geändert, kommt das neue "
                                        "dorthin."),
                {slot});
}

// Keys instead of a password: recipients a container is locked for, identities that open it.
inline std::string KeyRefused(const std::string& what, const std::string& key, const std::string& why) {
    return Fill(translate("operations", "%1 \"%2\" wird nicht angenommen: %3"), {what, key, why});
}
inline std::string KeyLineRefused(const std::string& what, const std::string& why) {
    return Fill(translate("operations", "%1 wird nicht angenommen: %2"), {what, why});
}
inline constexpr Text kRecipient{[] { return translate("operations", "Der Empfänger"); }};
inline std::string RecipientInFile(const std::string& path, int line) {
    return Fill(translate("operations", "Der Empfänger in Zeile %1 von \"%2\""), {std::to_string(line), path});
}
inline std::string IdentityInFile(const std::string& path, int line) {
    return Fill(translate("operations", "Der Schlüssel in Zeile %1 der Schlüsseldatei \"%2\""),
                {std::to_string(line), path});
}
inline constexpr Text kKeyEmpty{[] { return translate("operations", "Er ist leer."); }};
inline constexpr Text kKeyNotAKey{[] { return translate("operations", "Das ist kein Schlüssel in der Schreibweise von age."); }};
inline constexpr Text kKeyChecksum{
    [] { return translate("operations", "Seine Prüfsumme stimmt nicht; vermutlich ist er falsch abgeschrieben."); }};
inline constexpr Text kKeyIsIdentity{[] {
    return translate("operations", "Das ist ein geheimer Schlüssel (AGE-SECRET-KEY-1...), kein öffentlicher; geben Sie "
                                   "den öffentlichen (age1...) an.");
}};
inline constexpr Text kKeyIsRecipient{[] {
    return translate("operations", "Das ist ein öffentlicher Schlüssel (age1...), kein geheimer; eine Schlüsseldatei "
                                   "hält den geheimen (AGE-SECRET-KEY-1...).");
}};
inline constexpr Text kKeyOtherPrefix{[] {
    return translate("operations", "Schlüssel dieser Art (anderer Anfang als age1 und AGE-SECRET-KEY-1) kennt dieses "
                                   "Programm nicht.");
}};
inline constexpr Text kKeySsh{[] {
    return translate("operations", "ssh-Schlüssel nimmt dieses Programm nicht; nur Schlüssel von age-keygen oder kry "
                                   "key new.");
}};
inline constexpr Text kKeyWrongLength{[] { return translate("operations", "Er hat nicht die Länge eines X25519-Schlüssels."); }};
inline constexpr Text kKeyUnusable{[] {
    return translate("operations", "Mit diesem öffentlichen Schlüssel läßt sich kein gemeinsamer Schlüssel vereinbaren.");
}};
inline std::string IdentityFileEmpty(const std::string& path) {
    return Fill(translate("operations", "Die Schlüsseldatei \"%1\" enthält keinen Schlüssel."), {path});
}
inline std::string IdentityFileNotRead(const std::string& path) {
    return Fill(translate("operations", "Die Schlüsseldatei \"%1\" konnte nicht gelesen werden."), {path});
}
inline std::string RecipientsFileNotRead(const std::string& path) {
    return Fill(translate("operations", "Die Empfängerdatei \"%1\" konnte nicht gelesen werden."), {path});
}
inline std::string IdentityFileOpen(const std::string& path) {
    return Fill(translate("operations", "Warnung: Die Schlüsseldatei \"%1\" ist auch für andere Benutzer lesbar; mit "
                                        "chmod 600 ist sie nur noch für Sie lesbar."),
                {path});
}
inline constexpr Text kNoIdentityOpens{
    [] { return translate("operations", "Keiner der angegebenen Schlüssel öffnet diesen Rerorezu. Zugriff verweigert."); }};
inline constexpr Text kTooManyRecipients{
    [] { return translate("operations", "Ein Rerorezu nimmt höchstens 253 Empfänger und ein Paßwort."); }};
inline constexpr Text kRecipientsNeedStrong{[] {
    return translate("operations", "Für Empfänger muß der Rerorezu stark verschlüsselt sein: sein Name muß auf .kryx "
                                   "enden.");
}};
// Who can open a container, as its content list says: its passwords and its recipients' keys, each
// a phrase of its own.
inline std::string OpenedBy(int passwords, int recipients) {
    const std::string byPasswords =
        passwords == 1 ? std::string(translate("operations", "mit einem Paßwort"))
                       : Fill(translate("operations", "mit %1 Paßwörtern"), {std::to_string(passwords)});
    const std::string byRecipients =
        recipients == 1 ? std::string(translate("operations", "mit dem Schlüssel eines Empfängers"))
                        : Fill(translate("operations", "mit den Schlüsseln von %1 Empfängern"), {std::to_string(recipients)});
    if (passwords > 0 && recipients > 0)
        return Fill(translate("operations", "Öffnen läßt er sich %1 und %2."), {byPasswords, byRecipients});
    return Fill(translate("operations", "Öffnen läßt er sich %1."), {passwords > 0 ? byPasswords : byRecipients});
}
// The changes of a container's slots besides the password.
inline constexpr Text kRecipientAdded{
    [] { return translate("operations", "Der Empfänger wurde hinzugefügt; sein Schlüssel öffnet den Rerorezu jetzt."); }};
inline constexpr Text kRecipientRemoved{[] {
    return translate("operations", "Der Empfänger wurde entfernt; sein Schlüssel öffnet den Rerorezu nicht mehr. Eine "
                                   "Kopie von vor der Änderung öffnet er weiterhin.");
}};
inline constexpr Text kPasswordAdded{[] {
    return translate("operations", "Der Rerorezu hat jetzt ein Paßwort; es öffnet ihn neben den Schlüsseln seiner "
                                   "Empfänger.");
}};
inline constexpr Text kPasswordRemoved{[] {
    return translate("operations", "Das Paßwort wurde entfernt; der Rerorezu öffnet sich nur noch mit den Schlüsseln "
                                   "seiner Empfänger.");
}};
inline constexpr Text kRecipientAlreadyThere{
    [] { return translate("operations", "Dieser Empfänger kann den Rerorezu schon öffnen; nichts wurde geändert."); }};
inline constexpr Text kRecipientNotThere{[] {
    return translate("operations", "Dieser Empfänger hat keinen Schlüsselplatz in dem Rerorezu; nichts wurde geändert.");
}};
inline constexpr Text kNoPasswordThere{[] { return translate("operations", "Der Rerorezu hat kein Paßwort; nichts wurde geändert."); }};
inline constexpr Text kLastKey{[] {
    return translate("operations", "Danach würde kein Schlüssel und kein Paßwort den Rerorezu mehr öffnen; nichts wurde "
                                   "geändert.");
}};
inline constexpr Text kNoFreeSlot{[] {
    return translate("operations", "Der Rerorezu hat keinen freien Schlüsselplatz mehr; nichts wurde geändert. "
                                   "Entfernen Sie zuerst einen Empfänger, oder schließen Sie den Ordner neu ein.");
}};

// Another program holds a container (it changes its password, see operations/ContainerHold.h).
inline constexpr Text kWaitingForContainer{[] {
    return translate("operations", "Der Rerorezu wird gerade von einem anderen Programm benutzt; es wird "
                                   "gewartet...");
}};
inline std::string ContainerBusy(const std::string& containerPath) {
    return Fill(translate("operations", "Der Rerorezu (%1) konnte nicht geöffnet werden: Ein anderes Programm ändert "
                                        "ihn gerade und gibt ihn auch nach 30 Sekunden nicht frei."),
                {containerPath});
}
inline std::string LineNotReplacedBusy(const std::string& containerPath) {
    return Fill(translate("operations", "Der Rerorezu (%1) wurde nicht ersetzt: Ein anderes Programm ändert ihn "
                                        "gerade und gibt ihn auch nach 30 Sekunden nicht frei."),
                {containerPath});
}

// Listing: a container whose entries take more rows than the front end's content list holds.
inline std::string TooManyToList(std::int64_t rowsMax) {
    return Fill(translate("operations", "Dieser Rerorezu enthält mehr Dateien und Ordner, als die Inhaltsanzeige "
                                        "zeigen kann (höchstens %1 Zeilen). Entschlüsseln läßt er sich trotzdem "
                                        "vollständig."),
                {GroupedNumber(static_cast<std::uint64_t>(rowsMax))});
}

// Verifying: the box of a container read to its end. count: the files read; VerifiedIntact where
// entries were withdrawn when it was made.
inline std::string VerifiedWhole(std::int64_t count) {
    return Fill(count == 1 ? translate("operations", "Der Rerorezu ist vollständig: %1 Datei wurde ohne Fehler "
                                                     "gelesen.")
                           : translate("operations", "Der Rerorezu ist vollständig: %1 Dateien wurden ohne Fehler "
                                                     "gelesen."),
                {std::to_string(count)});
}
inline std::string VerifiedIntact(std::int64_t count) {
    return Fill(count == 1 ? translate("operations", "Der Rerorezu ist unversehrt: %1 Datei wurde ohne Fehler "
                                                     "gelesen.")
                           : translate("operations", "Der Rerorezu ist unversehrt: %1 Dateien wurden ohne Fehler "
                                                     "gelesen."),
                {std::to_string(count)});
}
// An entry by its number, "Eintrag K von N (name)", or "Eintrag K (name)" where the container gives
// its count only at its end. The texts are looked up once for a whole walk (see Entry).
struct EntryTexts {
    const char* counted = translate("operations", "Eintrag %1 von %2 (%3)");
    const char* uncounted = translate("operations", "Eintrag %1 (%2)");
    std::string Entry(std::int64_t k, const std::optional<std::int64_t>& count, const std::string& name) const {
        return count ? Fill(counted, {std::to_string(k), std::to_string(*count), name})
                     : Fill(uncounted, {std::to_string(k), name});
    }
};
inline std::string EntryIncomplete(const std::string& entry) {
    return Fill(translate("operations", "%1 ist unvollständig."), {entry});
}
// An entry whose header does not fit, by its number (count as for EntryTexts).
inline std::string EntryDamaged(std::int64_t k, const std::optional<std::int64_t>& count) {
    return count ? Fill(translate("operations", "Eintrag %1 von %2 ist beschädigt."),
                        {std::to_string(k), std::to_string(*count)})
                 : Fill(translate("operations", "Eintrag %1 ist beschädigt."), {std::to_string(k)});
}
inline std::string BytesAfterLastEntry(std::int64_t after) {
    return after == 1 ? std::string(translate("operations", "Hinter dem letzten Eintrag folgt 1 Byte, das zu keinem "
                                                            "Eintrag gehört."))
                      : Fill(translate("operations", "Hinter dem letzten Eintrag folgen %1 Bytes, die zu keinem "
                                                     "Eintrag gehören."),
                             {std::to_string(after)});
}
// entries: the first withdrawn entries named, joined; more: how many were withdrawn beyond them.
inline std::string NotStoredAtLock(const std::string& entries, std::int64_t more) {
    const std::string named =
        more > 0 ? Fill(translate("operations", "%1 und %2 weitere"),
                        {entries, GroupedNumber(static_cast<std::uint64_t>(more))})
                 : entries;
    return Fill(translate("operations", "Beim Einschließen nicht gespeichert: %1."), {named});
}

// Password change.
inline constexpr Text kPasswordChanged{[] {
    return translate("operations", "Das Paßwort des Rerorezues wurde geändert. Das alte Paßwort öffnet ihn nicht "
                                   "mehr.");
}};
inline constexpr Text kPasswordNotChangeable{[] {
    return translate("operations", "Das Paßwort kann nur bei einem stark verschlüsselten Rerorezu (.kryx) geändert "
                                   "werden, der mit dieser Version des Programms erstellt wurde.");
}};
inline std::string PasswordNotChanged(const std::string& containerPath) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" konnte nicht vollständig geändert werden. Der "
                                        "Rerorezu öffnet sich mit dem alten oder mit dem neuen Paßwort."),
                {containerPath});
}
// The new password went where a second password was, or over a slot that was passed over.
inline std::string PasswordChangedOverSecond(int slot) {
    return kPasswordChanged + " " +
           Fill(translate("operations", "Er hatte noch ein zweites Paßwort (Schlüsselplatz %1): An dessen Stelle steht "
                                        "jetzt das neue, und es öffnet ihn ebenfalls nicht mehr."),
                {std::to_string(slot)});
}
inline std::string PasswordChangedRepaired(int slot) {
    return kPasswordChanged + " " +
           Fill(translate("operations", "Der beschädigte Schlüsselplatz %1 wurde dabei durch den neuen ersetzt und so "
                                        "repariert."),
                {std::to_string(slot)});
}
inline std::string PasswordChangedOverUnknown(int slot) {
    return kPasswordChanged + " " +
           Fill(translate("operations", "%1; an seiner Stelle steht jetzt das neue Paßwort."), {SlotUnknown(slot)});
}
// A change that wrote but could not see its writes on the disk as made: what opens the container now.
inline constexpr Text kPasswordNotWritten{
    [] { return translate("operations", "Der Datenträger konnte nicht gelesen oder beschrieben werden."); }};
inline constexpr Text kPasswordNotReadBack{[] {
    return translate("operations", "Der Datenträger gab nicht zurück, was auf ihn geschrieben wurde (ein Fehler des "
                                   "Dateisystems).");
}};
inline std::string PasswordOpensOld(const std::string& containerPath, const std::string& why) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" wurde nicht geändert: %2 Der Rerorezu öffnet sich "
                                        "weiterhin mit dem alten Paßwort."),
                {containerPath, why});
}
inline std::string PasswordOpensNew(const std::string& containerPath, const std::string& why) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" konnte nicht sicher geändert werden: %2 Der Rerorezu "
                                        "öffnet sich jetzt mit dem neuen Paßwort, nicht mehr mit dem alten."),
                {containerPath, why});
}
inline std::string PasswordOpensBoth(const std::string& containerPath, const std::string& why) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" konnte nicht vollständig geändert werden: %2 Der "
                                        "Rerorezu öffnet sich jetzt mit dem alten und mit dem neuen Paßwort."),
                {containerPath, why});
}
inline std::string PasswordOpensNeither(const std::string& containerPath, const std::string& why) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" konnte nicht geändert werden: %2 Der Rerorezu öffnet "
                                        "sich mit keinem der beiden Paßwörter mehr."),
                {containerPath, why});
}
inline constexpr Text kLineDataStartDamaged{
    [] { return translate("operations", "Dabei wurde auch der Anfang seiner Daten beschädigt."); }};
inline std::string PasswordOvertaken(const std::string& containerPath) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" wurde nicht geändert: Ein anderes Programm hat es "
                                        "inzwischen geändert."),
                {containerPath});
}
// The content list's password no longer opens the container: before the current one is asked.
inline std::string PasswordChangedMeanwhile(const std::string& containerPath) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" wurde inzwischen geändert, seit der Inhalt angezeigt "
                                        "wird. Bitte geben Sie das jetzige Paßwort ein."),
                {containerPath});
}
inline std::string PasswordBusy(const std::string& containerPath) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" wurde nicht geändert: Ein anderes Programm benutzt den "
                                        "Rerorezu und gibt ihn auch nach 30 Sekunden nicht frei."),
                {containerPath});
}
inline std::string PasswordContainerMoved(const std::string& containerPath) {
    return Fill(translate("operations", "Das Paßwort von \"%1\" wurde nicht geändert: Der Rerorezu wurde inzwischen "
                                        "ersetzt, umbenannt oder gelöscht."),
                {containerPath});
}
inline std::string PasswordFileNotRead(const std::string& path) {
    return Fill(translate("operations", "Die Datei \"%1\" konnte nicht gelesen werden; ihr Paßwort bleibt "
                                        "unverändert."),
                {path});
}
inline std::string PasswordReadOnly(const std::string& containerPath) {
    return Fill(translate("operations", "Der Rerorezu \"%1\" ist schreibgeschützt; sein Paßwort bleibt unverändert."),
                {containerPath});
}
// The file could not be opened to be written; container: it is known to be a strong container.
inline std::string PasswordFileNotOpened(const std::string& path, bool container, const std::string& why) {
    return Fill(container ? translate("operations", "Der Rerorezu \"%1\" kann nicht zum Schreiben geöffnet werden: %2 "
                                                    "Sein Paßwort bleibt unverändert.")
                          : translate("operations", "Die Datei \"%1\" kann nicht zum Schreiben geöffnet werden: %2"),
                {path, why});
}
// Why a file could not be opened, from the system's error code.
inline std::string WhyNotOpened(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return translate("operations", "Sie haben kein Schreibrecht für diese Datei.");
        case EROFS: return translate("operations", "Sie liegt auf einem schreibgeschützten Datenträger.");
        case ENOENT:
        case ENOTDIR: return translate("operations", "Es gibt sie nicht.");
        case EISDIR:
        case EINVAL: return translate("operations", "Sie ist keine gewöhnliche Datei.");
        case ETXTBSY: return translate("operations", "Sie wird gerade als Programm ausgeführt.");
        default: return Fill(translate("operations", "Das System meldet den Fehler %1."), {std::to_string(error)});
    }
}

// Unlock.
inline constexpr Text kUnlockSuccess{
    [] { return translate("operations", "Die Dateien wurden erfolgreich aus dem Rerorezu geholt."); }};
// The success of an unlock where the user kept existing files (at least one) instead of the
// container's.
inline std::string UnlockSuccessKept(std::int64_t kept) {
    return kept == 1 ? std::string(translate("operations", "Die Dateien wurden aus dem Rerorezu geholt; eine Datei "
                                                           "wurde nicht überschrieben und bleibt, wie sie war."))
                     : Fill(translate("operations", "Die Dateien wurden aus dem Rerorezu geholt; %1 Dateien wurden "
                                                    "nicht überschrieben und bleiben, wie sie waren."),
                            {GroupedNumber(static_cast<std::uint64_t>(kept))});
}
// An unlock the user stopped: what came out whole stays, nothing of the rest.
inline std::string UnlockStopped(std::int64_t made, const std::string& destination) {
    const std::string stopped = translate("operations", "Das Entschlüsseln wurde abgebrochen.");
    if (made == 0)
        return stopped + " " +
               Fill(translate("operations", "Es wurde keine Datei nach \"%1\" geholt."), {destination});
    if (made == 1)
        return stopped + " " +
               Fill(translate("operations", "Eine Datei wurde vollständig nach \"%1\" geholt, die übrigen nicht."),
                    {destination});
    return stopped + " " +
           Fill(translate("operations", "%1 Dateien wurden vollständig nach \"%2\" geholt, die übrigen nicht."),
                {GroupedNumber(static_cast<std::uint64_t>(made)), destination});
}
// A write into the destination failed for want of space: said once, and the unlock ends there.
inline std::string LineDestinationFull(const std::string& destination, int error) {
    return Fill(translate("operations", "Das Entschlüsseln wurde beendet: %1 Die Dateien, die noch folgen sollten, "
                                        "wurden nicht nach (%2) geholt."),
                {WhyNotWritten(error), destination});
}
inline constexpr Text kDestinationNotCreated{
    [] { return translate("operations", "Das Verzeichnis kann nicht erstellt werden"); }};
// Said once, before the password is asked, where no file could be made in the destination.
inline std::string DestinationNotWritable(const std::string& folder, bool readOnlyMedium) {
    return Fill(readOnlyMedium ? translate("operations", "Der Ordner \"%1\" liegt auf einem Datenträger, der nur "
                                                         "gelesen werden kann; es wird nichts aus dem Rerorezu "
                                                         "geholt.")
                               : translate("operations", "Sie dürfen nicht in den Ordner \"%1\" schreiben; es wird "
                                                         "nichts aus dem Rerorezu geholt."),
                {folder});
}
// The general error display's text when a strong container's key cannot be derived.
inline constexpr Text kNoMemoryForKey{
    [] { return translate("operations", "Für den Schlüssel des Rerorezues ist nicht genug Arbeitsspeicher frei"); }};
inline std::string OverwriteQuestion(const std::string& targetPath) {
    return Fill(translate("operations", "Die Datei \"%1\" existiert schon. Wollen Sie diese Datei überschreiben?"),
                {targetPath});
}
inline std::string LineNotInContainer(const std::string& name) {
    return Fill(translate("operations", "Datei (%1) ist im Rerorezu nicht enthalten."), {name});
}
inline std::string LineNotCreated(const std::string& path, bool folder = false) {
    return Fill(folder ? translate("operations", "Verzeichnis (%1) konnte nicht erstellt werden.")
                       : translate("operations", "Datei (%1) konnte nicht erstellt werden."),
                {path});
}
inline std::string LineNotDecrypted(const std::string& path, bool folder = false) {
    return Fill(folder ? translate("operations", "Verzeichnis (%1) konnte nicht entschlüsselt werden.")
                       : translate("operations", "Datei (%1) konnte nicht entschlüsselt werden."),
                {path});
}
// An entry the lock withdrew: its file changed while it was read, or could not be read to its end.
inline std::string LineNotStored(const std::string& path) {
    return Fill(translate("operations", "Datei (%1) wurde beim Einschließen nicht gespeichert: Sie änderte sich, "
                                        "während sie gelesen wurde, oder konnte nicht ganz gelesen werden."),
                {path});
}
// A name that another entry of the container had before it in this run, also one spelled in other
// bytes that read alike (UTF-8 and Windows-1252).
inline std::string LineNameTwin(const std::string& path) {
    return Fill(translate("operations", "Datei (%1) konnte nicht erstellt werden: Eine andere Datei aus dem Rerorezu "
                                        "hat schon diesen Namen."),
                {path});
}
// A name that a file system which ignores letter case takes for one already made in this run.
inline std::string LineCaseTwin(const std::string& path) {
    return Fill(translate("operations", "Datei (%1) konnte nicht erstellt werden: Das Dateisystem unterscheidet nicht "
                                        "zwischen Groß- und Kleinbuchstaben, und eine andere Datei aus dem Rerorezu "
                                        "hat schon diesen Namen."),
                {path});
}
// Said once per run, where the destination's file system keeps no permission bits.
inline std::string LineModesNotSet(const std::string& destination) {
    return Fill(translate("operations", "Das Dateisystem von (%1) nimmt keine Zugriffsrechte an: Die Dateien wurden "
                                        "ohne ihre gespeicherten Zugriffsrechte aus dem Rerorezu geholt."),
                {destination});
}

// Making a strong container of an existing one.
inline constexpr Text kAlreadyStrong{
    [] { return translate("operations", "Dieser Rerorezu ist schon stark verschlüsselt."); }};
inline constexpr Text kStrongNameNeeded{
    [] { return translate("operations", "Der Name eines starken Rerorezues muß auf \".kryx\" enden."); }};
inline constexpr Text kConvertOverOld{[] {
    return translate("operations", "Der starke Rerorezu kann nicht an die Stelle des alten treten. Bitte wählen Sie "
                                   "einen anderen Namen.");
}};
inline std::string Converted(const std::string& newPath, const std::string& oldPath) {
    return Fill(translate("operations", "Der starke Rerorezu \"%1\" wurde erstellt. Der alte Rerorezu \"%2\" ist "
                                        "unverändert noch vorhanden und schützt die Dateien nicht: Löschen Sie ihn, "
                                        "wenn Sie ihn nicht mehr brauchen."),
                {newPath, oldPath});
}
inline std::string ConvertedOldRemoved(const std::string& newPath, const std::string& oldPath) {
    return Fill(translate("operations", "Der starke Rerorezu \"%1\" wurde erstellt und geprüft. Der alte Rerorezu "
                                        "\"%2\" wurde gelöscht."),
                {newPath, oldPath});
}
inline std::string ConvertStopped(const std::string& newPath, const std::string& oldPath) {
    return Fill(translate("operations", "Die Umwandlung wurde abgebrochen. Der starke Rerorezu \"%1\" wurde nicht "
                                        "erstellt; der alte Rerorezu \"%2\" ist unverändert."),
                {newPath, oldPath});
}
inline std::string LineOldKeptAfterErrors(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) wurde nicht gelöscht, weil nicht alle Dateien "
                                        "übernommen wurden."),
                {oldPath});
}
inline std::string LineOldKeptUnverified(const std::string& oldPath, const std::string& newPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) wurde nicht gelöscht, weil der neue (%2) nicht "
                                        "fehlerfrei zurückgelesen werden konnte."),
                {oldPath, newPath});
}
inline std::string LineOldKeptStopped(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) wurde nicht gelöscht, weil das Programm beendet "
                                        "werden soll."),
                {oldPath});
}
inline std::string LineOldNotRemoved(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) konnte nicht gelöscht werden."), {oldPath});
}
inline std::string LineOldChanged(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) wurde während der Umwandlung verändert; der neue "
                                        "könnte alte und neue Teile mischen und wurde deshalb nicht erstellt."),
                {oldPath});
}
inline std::string ConvertedOldGone(const std::string& newPath, const std::string& oldPath) {
    return Fill(translate("operations", "Der starke Rerorezu \"%1\" wurde erstellt. Der alte Rerorezu \"%2\" ist "
                                        "während der Umwandlung umbenannt oder gelöscht worden und unter seinem "
                                        "Namen nicht mehr zu finden; wo er noch unter einem anderen Namen liegt, "
                                        "schützt er die Dateien nicht."),
                {newPath, oldPath});
}
inline std::string LineOldGone(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) ist während der Umwandlung umbenannt oder gelöscht "
                                        "worden und unter seinem Namen nicht mehr zu finden."),
                {oldPath});
}
inline std::string LineOldKeptGone(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) wurde nicht gelöscht, weil er während der Umwandlung "
                                        "umbenannt oder gelöscht wurde."),
                {oldPath});
}
inline std::string LineOldKeptChanged(const std::string& oldPath) {
    return Fill(translate("operations", "Der alte Rerorezu (%1) wurde nicht gelöscht, weil er seit der Umwandlung "
                                        "verändert wurde."),
                {oldPath});
}

}  // namespace rz::texts
