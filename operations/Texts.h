// Every text the locker operations show, word for word, in one place.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rz::texts {

inline const std::string kCaptionError = "Fehler";
inline const std::string kCaptionSuccess = "Erfolgsmeldung";
inline const std::string kCaptionQuestion = "Sicherheitsabfrage";
inline const std::string kCaptionStopped = "Abgebrochen";

// A line's subject: a file, or a folder, with its path.
inline std::string FileOrFolder(const std::string& path, bool folder) {
    return (folder ? "Verzeichnis (" : "Datei (") + path + ")";
}

// Lock.
inline std::string ConfirmLock(const std::string& folder) {
    return "Wollen Sie das Verzeichnis \"" + folder + "\" und alle Unterverzeichnisse in einen Rerorezu einschließen?";
}
inline const std::string kLockSuccess =
    "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch löschen, "
    "damit die Dateien nur noch in der kry-Datei vorhanden sind!";
// The same for a strong container, which is a kryx file.
inline const std::string kLockSuccessStrong =
    "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch löschen, "
    "damit die Dateien nur noch in der kryx-Datei vorhanden sind!";
inline const std::string kContainerNotCreated = "Es ist ein Fehler aufgetreten beim Erstellen des Rerorezues!";
// Why a new container could not be written, from the system's error code; empty where no code says
// more than the box itself.
inline std::string WhyNotWritten(int error) {
    switch (error) {
        case ENOSPC: return "Auf dem Datenträger ist kein Platz mehr frei.";
        case EDQUOT: return "Ihr Speicherplatz auf dem Datenträger ist erschöpft.";
        case EACCES:
        case EPERM: return "Sie dürfen in diesen Ordner nicht schreiben.";
        case EROFS: return "Der Ordner liegt auf einem Datenträger, der nur gelesen werden kann.";
        case EIO: return "Der Datenträger konnte nicht beschrieben werden.";
        case EEXIST: return "Eine andere Datei hat inzwischen diesen Namen bekommen.";
        // Written into a pipe whose reader is gone.
        case EPIPE: return "Das Programm, das den Rerorezu aus der Pipe lesen sollte, hat sie geschlossen.";
        case 0: return {};
        default: return "Das System meldet den Fehler " + std::to_string(error) + ".";
    }
}
// The closing box of a lock whose container was not created, with why where that is known.
inline std::string ContainerNotCreated(int error) {
    const std::string why = WhyNotWritten(error);
    return why.empty() ? kContainerNotCreated : kContainerNotCreated + " " + why;
}
// Said once, before the password is asked, where the container's folder takes no new file.
inline std::string ContainerFolderNotWritable(const std::string& folder, bool readOnlyMedium) {
    return readOnlyMedium ? "Der Ordner \"" + folder + "\" liegt auf einem Datenträger, der nur gelesen werden kann; "
                            "der Rerorezu kann dort nicht erstellt werden."
                          : "Sie dürfen nicht in den Ordner \"" + folder + "\" schreiben; der Rerorezu kann dort nicht "
                            "erstellt werden.";
}
// The last line of a lock whose container was made without the files named above it.
inline std::string LineMadeAnyway(const std::string& containerPath, std::int64_t stored) {
    return "Der Rerorezu (" + containerPath + ") wurde trotzdem erstellt: Er enthält " +
           (stored == 1 ? std::string("die eine übrige Datei") : "die " + std::to_string(stored) + " übrigen Dateien") +
           ", ohne die hier genannten.";
}
// A lock the user stopped: nothing of it is left.
inline std::string LockStopped(const std::string& containerPath) {
    return "Das Einschließen wurde abgebrochen. Der Rerorezu \"" + containerPath + "\" wurde nicht erstellt.";
}
inline std::string LineNotOpened(const std::string& path) { return "Datei (" + path + ") konnte nicht geöffnet werden."; }
inline std::string LineNotEncrypted(const std::string& path) {
    return "Datei (" + path + ") konnte nicht verschlüsselt werden.";
}
// What the lock leaves out besides files it cannot open, each named as what it is, with the reason.
inline std::string LineMayNotBeRead(const std::string& path, bool folder) {
    return FileOrFolder(path, folder) + " konnte nicht geöffnet werden: " + (folder ? "Es" : "Sie") +
           " darf nicht gelesen werden.";
}
// A folder whose listing broke off, or could not be started.
inline std::string LineFolderNotRead(const std::string& path) {
    return "Verzeichnis (" + path + ") konnte nicht vollständig gelesen werden.";
}
inline std::string LineLinkToFolder(const std::string& path) {
    return "Verknüpfung (" + path + ") wurde nicht verfolgt: Sie führt zu einem Verzeichnis, und Verknüpfungen zu "
           "Verzeichnissen werden nicht eingeschlossen.";
}
inline std::string LineLinkToNothing(const std::string& path) {
    return "Verknüpfung (" + path + ") wurde nicht verfolgt: Sie führt ins Leere.";
}
inline std::string LineLinkToSpecial(const std::string& path) {
    return "Verknüpfung (" + path + ") wurde nicht gelesen: Sie führt nicht zu einer gewöhnlichen Datei.";
}
// kind: kPipe, kSocket or kDevice.
inline const std::string kPipe = "Pipe";
inline const std::string kSocket = "Socket";
inline const std::string kDevice = "Gerätedatei";
inline std::string LineNotRegular(const std::string& kind, const std::string& path) {
    return kind + " (" + path + ") wurde nicht gelesen: Nur gewöhnliche Dateien werden eingeschlossen.";
}
// Said once per lock, after the line of the first file a KRY container cannot hold.
inline const std::string kLineKryEntryLimit =
    "Ein *.kry Rerorezu nimmt je Datei höchstens 715.827.882 Bytes auf; ein starker Rerorezu (*.kryx) hat "
    "keine solche Grenze.";
inline const std::string kLineKryContainerLimit =
    "Ein *.kry Rerorezu bleibt kleiner als 2 GiB; ein starker Rerorezu (*.kryx) hat keine solche Grenze.";
// Said once per lock, after the line of the first file a strong container cannot list any more.
inline const std::string kLineStrongIndexLimit =
    "Ein starker Rerorezu (*.kryx) verzeichnet höchstens 256 MiB an Namen und Angaben, etwa zwei Millionen "
    "Dateien mit Namen von 80 Zeichen; weitere Dateien nimmt er nicht auf.";
inline std::string LineNameNotStorable(const std::string& path, bool folder = false) {
    return FileOrFolder(path, folder) + " konnte nicht eingeschlossen werden: \"\\\" trennt im Rerorezu die "
           "Verzeichnisse und darf in keinem Datei- oder Verzeichnisnamen stehen. Bitte benennen Sie die Datei oder "
           "das Verzeichnis um.";
}
// A name of another code page than UTF-8; path shows its foreign bytes as "\xE4" (see ReadablePath).
inline std::string LineNameNotUtf8(const std::string& path, bool folder = false) {
    return FileOrFolder(path, folder) + " konnte nicht eingeschlossen werden: Der Name enthält Bytes, die kein "
           "UTF-8 sind (hier als \\xHH gezeigt), und käme beim Herausholen unter einem anderen Namen zurück. Bitte "
           "benennen Sie die Datei oder das Verzeichnis um, z. B. mit convmv.";
}
inline std::string LineNothingStored(const std::string& containerPath) {
    return "Keine Datei konnte eingeschlossen werden: Der Rerorezu (" + containerPath + ") wurde nicht erstellt.";
}

// Opening a container (unlock and listing).
// strong: the file is named as a strong container (".kryx"); the designed text names the other kind.
inline std::string ContainerNotOpened(const std::string& containerPath, bool strong = false) {
    return std::string(strong ? "Die *.kryx Datei (\"" : "Die *.kry Datei (\"") + containerPath +
           "\") konnte nicht geöffnet werden.";
}
inline const std::string kNotAContainer = "Diese Datei ist keine Rerorezu-Datei.";
// A strong container of a later version, or with a key derivation this version does not know.
inline const std::string kLaterVersion =
    "Dieser Rerorezu wurde mit einer neueren Version des Programms erstellt und kann mit dieser Version "
    "nicht geöffnet werden.";
// Read from a pipe, a container of a kind that is only read from a file (KRY, the strong format
// before version 3).
inline const std::string kOnlyFromFile =
    "Dieser Rerorezu läßt sich nur aus einer Datei lesen, nicht aus einer Pipe.";
inline const std::string kWrongPassword = "Das Paßwort ist falsch eingegeben worden. Zugriff verweigert.";
inline std::string LineDamaged(const std::string& containerPath) {
    return "Datei (" + containerPath + ") konnte nicht vollständig gelesen werden.";
}
// A key slot of a strong container that is passed over when a password is tried, numbered from 1;
// each followed by what that means where it is said.
inline std::string SlotDamaged(int number) { return "Schlüsselplatz " + std::to_string(number) + " ist beschädigt"; }
inline std::string SlotUnknown(int number) {
    return "Schlüsselplatz " + std::to_string(number) + " ist von einer dieser Version des Programms unbekannten Art";
}
inline std::string SlotRefused(int number) {
    return "Schlüsselplatz " + std::to_string(number) +
           " übersteigt mit seinem Rechenaufwand die Grenzen dieser Version des Programms";
}
// After the wrong-password text, and in the container test's message.
inline std::string SlotNotTried(const std::string& slot) {
    return slot + " und wurde nicht versucht: Ein Paßwort, das nur dort steht, öffnet den Rerorezu nicht.";
}
inline std::string SlotNotUsed(const std::string& slot) {
    return slot + " und wird nicht benutzt; wird das Paßwort geändert, kommt das neue dorthin.";
}

// Keys instead of a password: recipients a container is locked for, identities that open it.
inline std::string KeyRefused(const std::string& what, const std::string& key, const std::string& why) {
    return what + " \"" + key + "\" wird nicht angenommen: " + why;
}
inline std::string KeyLineRefused(const std::string& what, const std::string& why) {
    return what + " wird nicht angenommen: " + why;
}
inline const std::string kRecipient = "Der Empfänger";
inline std::string RecipientInFile(const std::string& path, int line) {
    return "Der Empfänger in Zeile " + std::to_string(line) + " von \"" + path + "\"";
}
inline std::string IdentityInFile(const std::string& path, int line) {
    return "Der Schlüssel in Zeile " + std::to_string(line) + " der Schlüsseldatei \"" + path + "\"";
}
inline const std::string kKeyEmpty = "Er ist leer.";
inline const std::string kKeyNotAKey = "Das ist kein Schlüssel in der Schreibweise von age.";
inline const std::string kKeyChecksum = "Seine Prüfsumme stimmt nicht; vermutlich ist er falsch abgeschrieben.";
inline const std::string kKeyIsIdentity =
    "Das ist ein geheimer Schlüssel (AGE-SECRET-KEY-1...), kein öffentlicher; geben Sie den öffentlichen (age1...) an.";
inline const std::string kKeyIsRecipient =
    "Das ist ein öffentlicher Schlüssel (age1...), kein geheimer; eine Schlüsseldatei hält den geheimen "
    "(AGE-SECRET-KEY-1...).";
inline const std::string kKeyOtherPrefix = "Schlüssel dieser Art (anderer Anfang als age1 und AGE-SECRET-KEY-1) kennt dieses Programm nicht.";
inline const std::string kKeySsh = "ssh-Schlüssel nimmt dieses Programm nicht; nur Schlüssel von age-keygen oder kry key new.";
inline const std::string kKeyWrongLength = "Er hat nicht die Länge eines X25519-Schlüssels.";
inline const std::string kKeyUnusable = "Mit diesem öffentlichen Schlüssel läßt sich kein gemeinsamer Schlüssel vereinbaren.";
inline std::string IdentityFileEmpty(const std::string& path) {
    return "Die Schlüsseldatei \"" + path + "\" enthält keinen Schlüssel.";
}
inline std::string IdentityFileNotRead(const std::string& path) {
    return "Die Schlüsseldatei \"" + path + "\" konnte nicht gelesen werden.";
}
inline std::string RecipientsFileNotRead(const std::string& path) {
    return "Die Empfängerdatei \"" + path + "\" konnte nicht gelesen werden.";
}
inline std::string IdentityFileOpen(const std::string& path) {
    return "Warnung: Die Schlüsseldatei \"" + path + "\" ist auch für andere Benutzer lesbar; mit chmod 600 "
           "ist sie nur noch für Sie lesbar.";
}
inline const std::string kNoIdentityOpens = "Keiner der angegebenen Schlüssel öffnet diesen Rerorezu. Zugriff verweigert.";
inline const std::string kTooManyRecipients = "Ein Rerorezu nimmt höchstens 253 Empfänger und ein Paßwort.";
inline const std::string kRecipientsNeedStrong =
    "Für Empfänger muß der Rerorezu stark verschlüsselt sein: sein Name muß auf .kryx enden.";
// Who can open a container, as its content list says.
inline std::string OpenedBy(int passwords, int recipients) {
    std::string text = "Öffnen läßt er sich ";
    if (passwords > 0) text += passwords == 1 ? "mit einem Paßwort" : "mit " + std::to_string(passwords) + " Paßwörtern";
    if (passwords > 0 && recipients > 0) text += " und ";
    if (recipients > 0)
        text += recipients == 1 ? "mit dem Schlüssel eines Empfängers"
                                : "mit den Schlüsseln von " + std::to_string(recipients) + " Empfängern";
    return text + ".";
}
// The changes of a container's slots besides the password.
inline const std::string kRecipientAdded = "Der Empfänger wurde hinzugefügt; sein Schlüssel öffnet den Rerorezu jetzt.";
inline const std::string kRecipientRemoved =
    "Der Empfänger wurde entfernt; sein Schlüssel öffnet den Rerorezu nicht mehr. Eine Kopie von vor der Änderung "
    "öffnet er weiterhin.";
inline const std::string kPasswordRemoved =
    "Das Paßwort wurde entfernt; der Rerorezu öffnet sich nur noch mit den Schlüsseln seiner Empfänger.";
inline const std::string kRecipientAlreadyThere = "Dieser Empfänger kann den Rerorezu schon öffnen; nichts wurde geändert.";
inline const std::string kRecipientNotThere = "Dieser Empfänger hat keinen Schlüsselplatz in dem Rerorezu; nichts wurde geändert.";
inline const std::string kNoPasswordThere = "Der Rerorezu hat kein Paßwort; nichts wurde geändert.";
inline const std::string kLastKey =
    "Danach würde kein Schlüssel und kein Paßwort den Rerorezu mehr öffnen; nichts wurde geändert.";
inline const std::string kNoFreeSlot =
    "Der Rerorezu hat keinen freien Schlüsselplatz mehr; nichts wurde geändert. Entfernen Sie zuerst einen "
    "Empfänger, oder schließen Sie den Ordner neu ein.";

// Another program holds a container (it changes its password, see operations/ContainerHold.h).
inline const std::string kWaitingForContainer =
    "Der Rerorezu wird gerade von einem anderen Programm benutzt; es wird gewartet...";
inline std::string ContainerBusy(const std::string& containerPath) {
    return "Der Rerorezu (" + containerPath + ") konnte nicht geöffnet werden: Ein anderes Programm ändert ihn gerade "
           "und gibt ihn auch nach 30 Sekunden nicht frei.";
}
inline std::string LineNotReplacedBusy(const std::string& containerPath) {
    return "Der Rerorezu (" + containerPath + ") wurde nicht ersetzt: Ein anderes Programm ändert ihn gerade und "
           "gibt ihn auch nach 30 Sekunden nicht frei.";
}

// A number as German writes it: points between the thousands ("1.000.000").
inline std::string GroupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return digits;
}

// Listing: a container whose entries take more rows than the front end's content list holds.
inline std::string TooManyToList(std::int64_t rowsMax) {
    return "Dieser Rerorezu enthält mehr Dateien und Ordner, als die Inhaltsanzeige zeigen kann (höchstens " +
           GroupedNumber(static_cast<std::uint64_t>(rowsMax)) +
           " Zeilen). Entschlüsseln läßt er sich trotzdem vollständig.";
}

// Verifying: what follows the first withdrawn entries named, where more were withdrawn.
inline std::string AndMoreWithdrawn(std::int64_t more) {
    return " und " + GroupedNumber(static_cast<std::uint64_t>(more)) + " weitere";
}

// Password change.
inline const std::string kPasswordChanged =
    "Das Paßwort des Rerorezues wurde geändert. Das alte Paßwort öffnet ihn nicht mehr.";
inline const std::string kPasswordNotChangeable =
    "Das Paßwort kann nur bei einem stark verschlüsselten Rerorezu (.kryx) geändert werden, der mit "
    "dieser Version des Programms erstellt wurde.";
inline std::string PasswordNotChanged(const std::string& containerPath) {
    return "Das Paßwort von \"" + containerPath + "\" konnte nicht vollständig geändert werden. Der Rerorezu "
           "öffnet sich mit dem alten oder mit dem neuen Paßwort.";
}
// The new password went where a second password was, or over a slot that was passed over.
inline std::string PasswordChangedOverSecond(int slot) {
    return kPasswordChanged + " Er hatte noch ein zweites Paßwort (Schlüsselplatz " + std::to_string(slot) +
           "): An dessen Stelle steht jetzt das neue, und es öffnet ihn ebenfalls nicht mehr.";
}
inline std::string PasswordChangedRepaired(int slot) {
    return kPasswordChanged + " Der beschädigte Schlüsselplatz " + std::to_string(slot) +
           " wurde dabei durch den neuen ersetzt und so repariert.";
}
inline std::string PasswordChangedOverUnknown(int slot) {
    return kPasswordChanged + " " + SlotUnknown(slot) + "; an seiner Stelle steht jetzt das neue Paßwort.";
}
// A change that wrote but could not see its writes on the disk as made: what opens the container now.
inline const std::string kPasswordNotWritten = "Der Datenträger konnte nicht gelesen oder beschrieben werden.";
inline const std::string kPasswordNotReadBack =
    "Der Datenträger gab nicht zurück, was auf ihn geschrieben wurde (ein Fehler des Dateisystems).";
inline std::string PasswordOpensOld(const std::string& containerPath, const std::string& why) {
    return "Das Paßwort von \"" + containerPath + "\" wurde nicht geändert: " + why +
           " Der Rerorezu öffnet sich weiterhin mit dem alten Paßwort.";
}
inline std::string PasswordOpensNew(const std::string& containerPath, const std::string& why) {
    return "Das Paßwort von \"" + containerPath + "\" konnte nicht sicher geändert werden: " + why +
           " Der Rerorezu öffnet sich jetzt mit dem neuen Paßwort, nicht mehr mit dem alten.";
}
inline std::string PasswordOpensBoth(const std::string& containerPath, const std::string& why) {
    return "Das Paßwort von \"" + containerPath + "\" konnte nicht vollständig geändert werden: " + why +
           " Der Rerorezu öffnet sich jetzt mit dem alten und mit dem neuen Paßwort.";
}
inline std::string PasswordOpensNeither(const std::string& containerPath, const std::string& why) {
    return "Das Paßwort von \"" + containerPath + "\" konnte nicht geändert werden: " + why +
           " Der Rerorezu öffnet sich mit keinem der beiden Paßwörter mehr.";
}
inline const std::string kLineDataStartDamaged = "Dabei wurde auch der Anfang seiner Daten beschädigt.";
inline std::string PasswordOvertaken(const std::string& containerPath) {
    return "Das Paßwort von \"" + containerPath + "\" wurde nicht geändert: Ein anderes Programm hat es "
           "inzwischen geändert.";
}
// The content list's password no longer opens the container: before the current one is asked.
inline std::string PasswordChangedMeanwhile(const std::string& containerPath) {
    return "Das Paßwort von \"" + containerPath + "\" wurde inzwischen geändert, seit der Inhalt angezeigt wird. "
           "Bitte geben Sie das jetzige Paßwort ein.";
}
inline std::string PasswordBusy(const std::string& containerPath) {
    return "Das Paßwort von \"" + containerPath + "\" wurde nicht geändert: Ein anderes Programm benutzt den "
           "Rerorezu und gibt ihn auch nach 30 Sekunden nicht frei.";
}
inline std::string PasswordContainerMoved(const std::string& containerPath) {
    return "Das Paßwort von \"" + containerPath + "\" wurde nicht geändert: Der Rerorezu wurde inzwischen "
           "ersetzt, umbenannt oder gelöscht.";
}
inline std::string PasswordFileNotRead(const std::string& path) {
    return "Die Datei \"" + path + "\" konnte nicht gelesen werden; ihr Paßwort bleibt unverändert.";
}
inline std::string PasswordReadOnly(const std::string& containerPath) {
    return "Der Rerorezu \"" + containerPath + "\" ist schreibgeschützt; sein Paßwort bleibt unverändert.";
}
// The file could not be opened to be written; container: it is known to be a strong container.
inline std::string PasswordFileNotOpened(const std::string& path, bool container, const std::string& why) {
    return (container ? "Der Rerorezu \"" : "Die Datei \"") + path + "\" kann nicht zum Schreiben geöffnet werden: " +
           why + (container ? " Sein Paßwort bleibt unverändert." : "");
}
// Why a file could not be opened, from the system's error code.
inline std::string WhyNotOpened(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "Sie haben kein Schreibrecht für diese Datei.";
        case EROFS: return "Sie liegt auf einem schreibgeschützten Datenträger.";
        case ENOENT:
        case ENOTDIR: return "Es gibt sie nicht.";
        case EISDIR:
        case EINVAL: return "Sie ist keine gewöhnliche Datei.";
        case ETXTBSY: return "Sie wird gerade als Programm ausgeführt.";
        default: return "Das System meldet den Fehler " + std::to_string(error) + ".";
    }
}

// Unlock.
inline const std::string kUnlockSuccess = "Die Dateien wurden erfolgreich aus dem Rerorezu geholt.";
// Files as German counts them: "eine Datei", "3 Dateien", "keine Datei".
inline std::string FilesCounted(std::int64_t n) {
    if (n == 0) return "keine Datei";
    if (n == 1) return "eine Datei";
    return GroupedNumber(static_cast<std::uint64_t>(n)) + " Dateien";
}
// The success of an unlock where the user kept existing files instead of the container's.
inline std::string UnlockSuccessKept(std::int64_t kept) {
    return "Die Dateien wurden aus dem Rerorezu geholt; " + FilesCounted(kept) +
           (kept == 1 ? " wurde" : " wurden") + " nicht überschrieben und " + (kept == 1 ? "bleibt" : "bleiben") +
           ", wie " + (kept == 1 ? "sie war." : "sie waren.");
}
// An unlock the user stopped: what came out whole stays, nothing of the rest.
inline std::string UnlockStopped(std::int64_t made, const std::string& destination) {
    const std::string stopped = "Das Entschlüsseln wurde abgebrochen. ";
    if (made == 0) return stopped + "Es wurde keine Datei nach \"" + destination + "\" geholt.";
    std::string counted = FilesCounted(made);
    if (made == 1) counted[0] = 'E';
    return stopped + counted + (made == 1 ? " wurde" : " wurden") + " vollständig nach \"" + destination +
           "\" geholt, die übrigen nicht.";
}
// A write into the destination failed for want of space: said once, and the unlock ends there.
inline std::string LineDestinationFull(const std::string& destination, int error) {
    return "Das Entschlüsseln wurde beendet: " + WhyNotWritten(error) + " Die Dateien, die noch folgen sollten, "
           "wurden nicht nach (" + destination + ") geholt.";
}
inline const std::string kDestinationNotCreated = "Das Verzeichnis kann nicht erstellt werden";
// Said once, before the password is asked, where no file could be made in the destination.
inline std::string DestinationNotWritable(const std::string& folder, bool readOnlyMedium) {
    return readOnlyMedium ? "Der Ordner \"" + folder + "\" liegt auf einem Datenträger, der nur gelesen werden kann; "
                            "es wird nichts aus dem Rerorezu geholt."
                          : "Sie dürfen nicht in den Ordner \"" + folder + "\" schreiben; es wird nichts aus dem "
                            "Rerorezu geholt.";
}
// The general error display's text when a strong container's key cannot be derived.
inline const std::string kNoMemoryForKey =
    "Für den Schlüssel des Rerorezues ist nicht genug Arbeitsspeicher frei";
inline std::string OverwriteQuestion(const std::string& targetPath) {
    return "Die Datei \"" + targetPath + "\" existiert schon. Wollen Sie diese Datei überschreiben?";
}
inline std::string LineNotInContainer(const std::string& name) {
    return "Datei (" + name + ") ist im Rerorezu nicht enthalten.";
}
inline std::string LineNotCreated(const std::string& path, bool folder = false) {
    return FileOrFolder(path, folder) + " konnte nicht erstellt werden.";
}
inline std::string LineNotDecrypted(const std::string& path, bool folder = false) {
    return FileOrFolder(path, folder) + " konnte nicht entschlüsselt werden.";
}
// An entry the lock withdrew: its file changed while it was read, or could not be read to its end.
inline std::string LineNotStored(const std::string& path) {
    return "Datei (" + path + ") wurde beim Einschließen nicht gespeichert: Sie änderte sich, während sie gelesen "
           "wurde, oder konnte nicht ganz gelesen werden.";
}
// A name that another entry of the container had before it in this run, also one spelled in other
// bytes that read alike (UTF-8 and Windows-1252).
inline std::string LineNameTwin(const std::string& path) {
    return "Datei (" + path + ") konnte nicht erstellt werden: Eine andere Datei aus dem Rerorezu hat schon diesen "
           "Namen.";
}
// A name that a file system which ignores letter case takes for one already made in this run.
inline std::string LineCaseTwin(const std::string& path) {
    return "Datei (" + path + ") konnte nicht erstellt werden: Das Dateisystem unterscheidet nicht zwischen Groß- "
           "und Kleinbuchstaben, und eine andere Datei aus dem Rerorezu hat schon diesen Namen.";
}
// Said once per run, where the destination's file system keeps no permission bits.
inline std::string LineModesNotSet(const std::string& destination) {
    return "Das Dateisystem von (" + destination + ") nimmt keine Zugriffsrechte an: Die Dateien wurden ohne ihre "
           "gespeicherten Zugriffsrechte aus dem Rerorezu geholt.";
}

// Making a strong container of an existing one.
inline const std::string kAlreadyStrong = "Dieser Rerorezu ist schon stark verschlüsselt.";
inline const std::string kStrongNameNeeded = "Der Name eines starken Rerorezues muß auf \".kryx\" enden.";
inline const std::string kConvertOverOld =
    "Der starke Rerorezu kann nicht an die Stelle des alten treten. Bitte wählen Sie einen anderen Namen.";
inline std::string Converted(const std::string& newPath, const std::string& oldPath) {
    return "Der starke Rerorezu \"" + newPath + "\" wurde erstellt. Der alte Rerorezu \"" + oldPath +
           "\" ist unverändert noch vorhanden und schützt die Dateien nicht: Löschen Sie ihn, wenn Sie ihn nicht "
           "mehr brauchen.";
}
inline std::string ConvertedOldRemoved(const std::string& newPath, const std::string& oldPath) {
    return "Der starke Rerorezu \"" + newPath + "\" wurde erstellt und geprüft. Der alte Rerorezu \"" + oldPath +
           "\" wurde gelöscht.";
}
inline std::string ConvertStopped(const std::string& newPath, const std::string& oldPath) {
    return "Die Umwandlung wurde abgebrochen. Der starke Rerorezu \"" + newPath + "\" wurde nicht erstellt; der alte "
           "Rerorezu \"" + oldPath + "\" ist unverändert.";
}
inline std::string LineOldKeptAfterErrors(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") wurde nicht gelöscht, weil nicht alle Dateien übernommen wurden.";
}
inline std::string LineOldKeptUnverified(const std::string& oldPath, const std::string& newPath) {
    return "Der alte Rerorezu (" + oldPath + ") wurde nicht gelöscht, weil der neue (" + newPath +
           ") nicht fehlerfrei zurückgelesen werden konnte.";
}
inline std::string LineOldKeptStopped(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") wurde nicht gelöscht, weil das Programm beendet werden soll.";
}
inline std::string LineOldNotRemoved(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") konnte nicht gelöscht werden.";
}
inline std::string LineOldChanged(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") wurde während der Umwandlung verändert; der neue könnte alte und "
           "neue Teile mischen und wurde deshalb nicht erstellt.";
}
inline std::string ConvertedOldGone(const std::string& newPath, const std::string& oldPath) {
    return "Der starke Rerorezu \"" + newPath + "\" wurde erstellt. Der alte Rerorezu \"" + oldPath +
           "\" ist während der Umwandlung umbenannt oder gelöscht worden und unter seinem Namen nicht mehr zu "
           "finden; wo er noch unter einem anderen Namen liegt, schützt er die Dateien nicht.";
}
inline std::string LineOldGone(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") ist während der Umwandlung umbenannt oder gelöscht worden und "
           "unter seinem Namen nicht mehr zu finden.";
}
inline std::string LineOldKeptGone(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") wurde nicht gelöscht, weil er während der Umwandlung umbenannt "
           "oder gelöscht wurde.";
}
inline std::string LineOldKeptChanged(const std::string& oldPath) {
    return "Der alte Rerorezu (" + oldPath + ") wurde nicht gelöscht, weil er seit der Umwandlung verändert wurde.";
}

}  // namespace rz::texts
