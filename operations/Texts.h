// Every text the locker operations show, word for word, in one place.
#pragma once

#include <string>

namespace rz::texts {

inline const std::string kCaptionError = "Fehler";
inline const std::string kCaptionSuccess = "Erfolgsmeldung";
inline const std::string kCaptionQuestion = "Sicherheitsabfrage";

// A line's subject: a file, or a folder, with its path.
inline std::string FileOrFolder(const std::string& path, bool folder) {
    return (folder ? "Verzeichnis (" : "Datei (") + path + ")";
}

// Lock.
inline std::string ConfirmLock(const std::string& folder) {
    return "Wollen Sie das Verzeichnis \"" + folder + "\" und alle Unterverzeichnisse in ein Rerorezu einschließen?";
}
inline const std::string kLockSuccess =
    "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch löschen, "
    "damit die Dateien nur noch in der kry-Datei vorhanden sind!";
// The same for a strong container, which is a kryx file.
inline const std::string kLockSuccessStrong =
    "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch löschen, "
    "damit die Dateien nur noch in der kryx-Datei vorhanden sind!";
inline const std::string kContainerNotCreated = "Es ist ein Fehler aufgetretten beim Erstellen des Rerorezues!";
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
inline std::string ContainerNotOpened(const std::string& containerPath) {
    return "Die *.kry Datei (\"" + containerPath + "\") konnte nicht geöffnet werden.";
}
inline const std::string kNotAContainer = "Diese Datei ist keine Rerorezu-Datei.";
// A strong container of a later version, or with a key derivation this version does not know.
inline const std::string kLaterVersion =
    "Dieser Rerorezu wurde mit einer neueren Version des Programms erstellt und kann mit dieser Version "
    "nicht geöffnet werden.";
inline const std::string kWrongPassword = "Das Paßwort ist falsch eingegeben worden. Zugriff verweigert.";
inline std::string LineDamaged(const std::string& containerPath) {
    return "Datei (" + containerPath + ") konnte nicht vollständig gelesen werden.";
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

// Unlock.
inline const std::string kUnlockSuccess = "Die Dateien wurden erfolgreich aus dem Rerorezu geholt.";
inline const std::string kDestinationNotCreated = "Das Verzeichnis kann nicht erstellt werden";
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
inline const std::string kStrongNameNeeded = "Der Name eines starken Rerorezues muss auf \".kryx\" enden.";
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
