<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>operations</name>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Erfolgsmeldung</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Sicherheitsabfrage</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>Abgebrochen</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Wollen Sie das Verzeichnis &quot;%1&quot; und alle Unterverzeichnisse in einen Rerorezu einschließen?</source>
        <translation>Do you want to lock the folder &quot;%1&quot; and all its subfolders into a container?</translation>
    </message>
    <message>
        <source>Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch löschen, damit die Dateien nur noch in der kry-Datei vorhanden sind!</source>
        <translation>The files were locked into the container successfully. You still need to delete the original files so that the files exist only in the .kry file!</translation>
    </message>
    <message>
        <source>Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien müssen Sie noch löschen, damit die Dateien nur noch in der kryx-Datei vorhanden sind!</source>
        <translation>The files were locked into the container successfully. You still need to delete the original files so that the files exist only in the .kryx file!</translation>
    </message>
    <message>
        <source>Es ist ein Fehler aufgetreten beim Erstellen des Rerorezues!</source>
        <translation>An error occurred while creating the container!</translation>
    </message>
    <message>
        <source>Auf dem Datenträger ist kein Platz mehr frei.</source>
        <translation>There is no space left on the drive.</translation>
    </message>
    <message>
        <source>Ihr Speicherplatz auf dem Datenträger ist erschöpft.</source>
        <translation>Your storage quota on the drive is used up.</translation>
    </message>
    <message>
        <source>Sie dürfen in diesen Ordner nicht schreiben.</source>
        <translation>You are not allowed to write to this folder.</translation>
    </message>
    <message>
        <source>Der Ordner liegt auf einem Datenträger, der nur gelesen werden kann.</source>
        <translation>The folder is on a read-only drive.</translation>
    </message>
    <message>
        <source>Der Datenträger konnte nicht beschrieben werden.</source>
        <translation>The drive could not be written to.</translation>
    </message>
    <message>
        <source>Eine andere Datei hat inzwischen diesen Namen bekommen.</source>
        <translation>Another file has taken this name in the meantime.</translation>
    </message>
    <message>
        <source>Das Programm, das den Rerorezu aus der Pipe lesen sollte, hat sie geschlossen.</source>
        <translation>The program that was to read the container from the pipe has closed it.</translation>
    </message>
    <message>
        <source>Das System meldet den Fehler %1.</source>
        <translation>The system reports error %1.</translation>
    </message>
    <message>
        <source>Der Ordner &quot;%1&quot; liegt auf einem Datenträger, der nur gelesen werden kann; der Rerorezu kann dort nicht erstellt werden.</source>
        <translation>The folder &quot;%1&quot; is on a read-only drive; the container cannot be created there.</translation>
    </message>
    <message>
        <source>Sie dürfen nicht in den Ordner &quot;%1&quot; schreiben; der Rerorezu kann dort nicht erstellt werden.</source>
        <translation>You are not allowed to write to the folder &quot;%1&quot;; the container cannot be created there.</translation>
    </message>
    <message>
        <source>Der Rerorezu (%1) wurde trotzdem erstellt: Er enthält die eine übrige Datei, ohne die hier genannten.</source>
        <translation>The container (%1) was created anyway: it holds the one remaining file, without those named here.</translation>
    </message>
    <message>
        <source>Der Rerorezu (%1) wurde trotzdem erstellt: Er enthält die %2 übrigen Dateien, ohne die hier genannten.</source>
        <translation>The container (%1) was created anyway: it holds the %2 remaining files, without those named here.</translation>
    </message>
    <message>
        <source>Das Einschließen wurde abgebrochen. Der Rerorezu &quot;%1&quot; wurde nicht erstellt.</source>
        <translation>Locking was stopped. The container &quot;%1&quot; was not created.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht geöffnet werden.</source>
        <translation>File (%1) could not be opened.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht verschlüsselt werden.</source>
        <translation>File (%1) could not be encrypted.</translation>
    </message>
    <message>
        <source>Verzeichnis (%1) konnte nicht geöffnet werden: Es darf nicht gelesen werden.</source>
        <translation>Folder (%1) could not be opened: you are not allowed to read it.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht geöffnet werden: Sie darf nicht gelesen werden.</source>
        <translation>File (%1) could not be opened: you are not allowed to read it.</translation>
    </message>
    <message>
        <source>Verzeichnis (%1) konnte nicht vollständig gelesen werden.</source>
        <translation>Folder (%1) could not be read completely.</translation>
    </message>
    <message>
        <source>Verknüpfung (%1) wurde nicht verfolgt: Sie führt zu einem Verzeichnis, und Verknüpfungen zu Verzeichnissen werden nicht eingeschlossen.</source>
        <translation>Link (%1) was not followed: it leads to a folder, and links to folders are not locked into a container.</translation>
    </message>
    <message>
        <source>Verknüpfung (%1) wurde nicht verfolgt: Sie führt ins Leere.</source>
        <translation>Link (%1) was not followed: it leads nowhere.</translation>
    </message>
    <message>
        <source>Verknüpfung (%1) wurde nicht gelesen: Sie führt nicht zu einer gewöhnlichen Datei.</source>
        <translation>Link (%1) was not read: it does not lead to a regular file.</translation>
    </message>
    <message>
        <source>Pipe</source>
        <translation>Pipe</translation>
    </message>
    <message>
        <source>Socket</source>
        <translation>Socket</translation>
    </message>
    <message>
        <source>Gerätedatei</source>
        <translation>Device file</translation>
    </message>
    <message>
        <source>%1 (%2) wurde nicht gelesen: Nur gewöhnliche Dateien werden eingeschlossen.</source>
        <translation>%1 (%2) was not read: only regular files are locked into a container.</translation>
    </message>
    <message>
        <source>Ein *.kry Rerorezu nimmt je Datei höchstens 715.827.882 Bytes auf; ein starker Rerorezu (*.kryx) hat keine solche Grenze.</source>
        <translation>A *.kry container holds at most 715,827,882 bytes per file; a strong container (*.kryx) has no such limit.</translation>
    </message>
    <message>
        <source>Ein *.kry Rerorezu bleibt kleiner als 2 GiB; ein starker Rerorezu (*.kryx) hat keine solche Grenze.</source>
        <translation>A *.kry container stays below 2 GiB; a strong container (*.kryx) has no such limit.</translation>
    </message>
    <message>
        <source>Ein starker Rerorezu (*.kryx) verzeichnet höchstens 256 MiB an Namen und Angaben, etwa zwei Millionen Dateien mit Namen von 80 Zeichen; weitere Dateien nimmt er nicht auf.</source>
        <translation>A strong container (*.kryx) lists at most 256 MiB of names and details, about two million files with names of 80 characters; it takes no further files.</translation>
    </message>
    <message>
        <source>Verzeichnis (%1) konnte nicht eingeschlossen werden: &quot;\&quot; trennt im Rerorezu die Verzeichnisse und darf in keinem Datei- oder Verzeichnisnamen stehen. Bitte benennen Sie die Datei oder das Verzeichnis um.</source>
        <translation>Folder (%1) could not be locked: &quot;\&quot; separates the folders in a container and must not appear in any file or folder name. Please rename the file or folder.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht eingeschlossen werden: &quot;\&quot; trennt im Rerorezu die Verzeichnisse und darf in keinem Datei- oder Verzeichnisnamen stehen. Bitte benennen Sie die Datei oder das Verzeichnis um.</source>
        <translation>File (%1) could not be locked: &quot;\&quot; separates the folders in a container and must not appear in any file or folder name. Please rename the file or folder.</translation>
    </message>
    <message>
        <source>Verzeichnis (%1) konnte nicht eingeschlossen werden: Der Name enthält Bytes, die kein UTF-8 sind (hier als \xHH gezeigt), und käme beim Herausholen unter einem anderen Namen zurück. Bitte benennen Sie die Datei oder das Verzeichnis um, z. B. mit convmv.</source>
        <translation>Folder (%1) could not be locked: its name contains bytes that are not UTF-8 (shown here as \xHH) and would come back under a different name when unlocked. Please rename the file or folder, for example with convmv.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht eingeschlossen werden: Der Name enthält Bytes, die kein UTF-8 sind (hier als \xHH gezeigt), und käme beim Herausholen unter einem anderen Namen zurück. Bitte benennen Sie die Datei oder das Verzeichnis um, z. B. mit convmv.</source>
        <translation>File (%1) could not be locked: its name contains bytes that are not UTF-8 (shown here as \xHH) and would come back under a different name when unlocked. Please rename the file or folder, for example with convmv.</translation>
    </message>
    <message>
        <source>Keine Datei konnte eingeschlossen werden: Der Rerorezu (%1) wurde nicht erstellt.</source>
        <translation>No file could be locked: the container (%1) was not created.</translation>
    </message>
    <message>
        <source>Die *.kryx Datei (&quot;%1&quot;) konnte nicht geöffnet werden.</source>
        <translation>The *.kryx file (&quot;%1&quot;) could not be opened.</translation>
    </message>
    <message>
        <source>Die *.kry Datei (&quot;%1&quot;) konnte nicht geöffnet werden.</source>
        <translation>The *.kry file (&quot;%1&quot;) could not be opened.</translation>
    </message>
    <message>
        <source>Diese Datei ist keine Rerorezu-Datei.</source>
        <translation>This file is not a Rerorezu container.</translation>
    </message>
    <message>
        <source>Dieser Rerorezu läßt sich nur aus einer Datei lesen, nicht aus einer Pipe.</source>
        <translation>This container can only be read from a file, not from a pipe.</translation>
    </message>
    <message>
        <source>Dieser Rerorezu wurde mit einer neueren Version des Programms erstellt und kann mit dieser Version nicht geöffnet werden.</source>
        <translation>This container was made with a newer version of the program and cannot be opened with this version.</translation>
    </message>
    <message>
        <source>Das Paßwort ist falsch eingegeben worden. Zugriff verweigert.</source>
        <translation>The password was entered incorrectly. Access denied.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht vollständig gelesen werden.</source>
        <translation>File (%1) could not be read completely.</translation>
    </message>
    <message>
        <source>Schlüsselplatz %1 ist beschädigt</source>
        <translation>Key slot %1 is damaged</translation>
    </message>
    <message>
        <source>Schlüsselplatz %1 ist von einer dieser Version des Programms unbekannten Art</source>
        <translation>Key slot %1 is of a kind this version of the program does not know</translation>
    </message>
    <message>
        <source>Schlüsselplatz %1 übersteigt mit seinem Rechenaufwand die Grenzen dieser Version des Programms</source>
        <translation>Key slot %1 asks for more computation than this version of the program allows</translation>
    </message>
    <message>
        <source>%1 und wurde nicht versucht: Ein Paßwort, das nur dort steht, öffnet den Rerorezu nicht.</source>
        <translation>%1 and was not tried: a password held only there does not open the container.</translation>
    </message>
    <message>
        <source>%1 und wird nicht benutzt; wird das Paßwort geändert, kommt das neue dorthin.</source>
        <translation>%1 and is not used; when the password is changed, the new one goes there.</translation>
    </message>
    <message>
        <source>Der Rerorezu wird gerade von einem anderen Programm benutzt; es wird gewartet...</source>
        <translation>The container is in use by another program; waiting...</translation>
    </message>
    <message>
        <source>Der Rerorezu (%1) konnte nicht geöffnet werden: Ein anderes Programm ändert ihn gerade und gibt ihn auch nach 30 Sekunden nicht frei.</source>
        <translation>The container (%1) could not be opened: another program is changing it and has not let go of it after 30 seconds.</translation>
    </message>
    <message>
        <source>Der Rerorezu (%1) wurde nicht ersetzt: Ein anderes Programm ändert ihn gerade und gibt ihn auch nach 30 Sekunden nicht frei.</source>
        <translation>The container (%1) was not replaced: another program is changing it and has not let go of it after 30 seconds.</translation>
    </message>
    <message>
        <source>Dieser Rerorezu enthält mehr Dateien und Ordner, als die Inhaltsanzeige zeigen kann (höchstens %1 Zeilen). Entschlüsseln läßt er sich trotzdem vollständig.</source>
        <translation>This container holds more files and folders than the contents view can show (at most %1 rows). It can still be unlocked completely.</translation>
    </message>
    <message>
        <source>Der Rerorezu ist vollständig: %1 Datei wurde ohne Fehler gelesen.</source>
        <translation>The container is complete: %1 file was read without errors.</translation>
    </message>
    <message>
        <source>Der Rerorezu ist vollständig: %1 Dateien wurden ohne Fehler gelesen.</source>
        <translation>The container is complete: %1 files were read without errors.</translation>
    </message>
    <message>
        <source>Der Rerorezu ist unversehrt: %1 Datei wurde ohne Fehler gelesen.</source>
        <translation>The container is intact: %1 file was read without errors.</translation>
    </message>
    <message>
        <source>Der Rerorezu ist unversehrt: %1 Dateien wurden ohne Fehler gelesen.</source>
        <translation>The container is intact: %1 files were read without errors.</translation>
    </message>
    <message>
        <source>Eintrag %1 von %2 (%3)</source>
        <translation>Entry %1 of %2 (%3)</translation>
    </message>
    <message>
        <source>Eintrag %1 (%2)</source>
        <translation>Entry %1 (%2)</translation>
    </message>
    <message>
        <source>%1 ist unvollständig.</source>
        <translation>%1 is incomplete.</translation>
    </message>
    <message>
        <source>Eintrag %1 von %2 ist beschädigt.</source>
        <translation>Entry %1 of %2 is damaged.</translation>
    </message>
    <message>
        <source>Eintrag %1 ist beschädigt.</source>
        <translation>Entry %1 is damaged.</translation>
    </message>
    <message>
        <source>Hinter dem letzten Eintrag folgt 1 Byte, das zu keinem Eintrag gehört.</source>
        <translation>The last entry is followed by 1 byte that belongs to no entry.</translation>
    </message>
    <message>
        <source>Hinter dem letzten Eintrag folgen %1 Bytes, die zu keinem Eintrag gehören.</source>
        <translation>The last entry is followed by %1 bytes that belong to no entry.</translation>
    </message>
    <message>
        <source>%1 und %2 weitere</source>
        <translation>%1 and %2 more</translation>
    </message>
    <message>
        <source>Beim Einschließen nicht gespeichert: %1.</source>
        <translation>Not stored when locked: %1.</translation>
    </message>
    <message>
        <source>Das Paßwort des Rerorezues wurde geändert. Das alte Paßwort öffnet ihn nicht mehr.</source>
        <translation>The container&apos;s password was changed. The old password no longer opens it.</translation>
    </message>
    <message>
        <source>Das Paßwort kann nur bei einem stark verschlüsselten Rerorezu (.kryx) geändert werden, der mit dieser Version des Programms erstellt wurde.</source>
        <translation>The password can only be changed for a strongly encrypted container (.kryx) made with this version of the program.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; konnte nicht vollständig geändert werden. Der Rerorezu öffnet sich mit dem alten oder mit dem neuen Paßwort.</source>
        <translation>The password of &quot;%1&quot; could not be changed completely. The container opens with the old or with the new password.</translation>
    </message>
    <message>
        <source>Er hatte noch ein zweites Paßwort (Schlüsselplatz %1): An dessen Stelle steht jetzt das neue, und es öffnet ihn ebenfalls nicht mehr.</source>
        <translation>It also had a second password (key slot %1): the new one now stands in its place, and that one no longer opens it either.</translation>
    </message>
    <message>
        <source>Der beschädigte Schlüsselplatz %1 wurde dabei durch den neuen ersetzt und so repariert.</source>
        <translation>The damaged key slot %1 was replaced by the new one and so repaired.</translation>
    </message>
    <message>
        <source>%1; an seiner Stelle steht jetzt das neue Paßwort.</source>
        <translation>%1; the new password now stands in its place.</translation>
    </message>
    <message>
        <source>Der Datenträger konnte nicht gelesen oder beschrieben werden.</source>
        <translation>The drive could not be read or written.</translation>
    </message>
    <message>
        <source>Der Datenträger gab nicht zurück, was auf ihn geschrieben wurde (ein Fehler des Dateisystems).</source>
        <translation>The drive did not give back what was written to it (a fault of the file system).</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; wurde nicht geändert: %2 Der Rerorezu öffnet sich weiterhin mit dem alten Paßwort.</source>
        <translation>The password of &quot;%1&quot; was not changed: %2 The container still opens with the old password.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; konnte nicht sicher geändert werden: %2 Der Rerorezu öffnet sich jetzt mit dem neuen Paßwort, nicht mehr mit dem alten.</source>
        <translation>The password of &quot;%1&quot; could not be changed safely: %2 The container now opens with the new password, no longer with the old one.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; konnte nicht vollständig geändert werden: %2 Der Rerorezu öffnet sich jetzt mit dem alten und mit dem neuen Paßwort.</source>
        <translation>The password of &quot;%1&quot; could not be changed completely: %2 The container now opens with the old and with the new password.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; konnte nicht geändert werden: %2 Der Rerorezu öffnet sich mit keinem der beiden Paßwörter mehr.</source>
        <translation>The password of &quot;%1&quot; could not be changed: %2 The container no longer opens with either password.</translation>
    </message>
    <message>
        <source>Dabei wurde auch der Anfang seiner Daten beschädigt.</source>
        <translation>The beginning of its data was damaged as well.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; wurde nicht geändert: Ein anderes Programm hat es inzwischen geändert.</source>
        <translation>The password of &quot;%1&quot; was not changed: another program has changed it in the meantime.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; wurde inzwischen geändert, seit der Inhalt angezeigt wird. Bitte geben Sie das jetzige Paßwort ein.</source>
        <translation>The password of &quot;%1&quot; has been changed since its contents were shown. Please enter the current password.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; wurde nicht geändert: Ein anderes Programm benutzt den Rerorezu und gibt ihn auch nach 30 Sekunden nicht frei.</source>
        <translation>The password of &quot;%1&quot; was not changed: another program is using the container and has not let go of it after 30 seconds.</translation>
    </message>
    <message>
        <source>Das Paßwort von &quot;%1&quot; wurde nicht geändert: Der Rerorezu wurde inzwischen ersetzt, umbenannt oder gelöscht.</source>
        <translation>The password of &quot;%1&quot; was not changed: the container has been replaced, renamed or deleted in the meantime.</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; konnte nicht gelesen werden; ihr Paßwort bleibt unverändert.</source>
        <translation>The file &quot;%1&quot; could not be read; its password stays unchanged.</translation>
    </message>
    <message>
        <source>Der Rerorezu &quot;%1&quot; ist schreibgeschützt; sein Paßwort bleibt unverändert.</source>
        <translation>The container &quot;%1&quot; is write-protected; its password stays unchanged.</translation>
    </message>
    <message>
        <source>Der Rerorezu &quot;%1&quot; kann nicht zum Schreiben geöffnet werden: %2 Sein Paßwort bleibt unverändert.</source>
        <translation>The container &quot;%1&quot; cannot be opened for writing: %2 Its password stays unchanged.</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; kann nicht zum Schreiben geöffnet werden: %2</source>
        <translation>The file &quot;%1&quot; cannot be opened for writing: %2</translation>
    </message>
    <message>
        <source>Sie haben kein Schreibrecht für diese Datei.</source>
        <translation>You are not allowed to write to this file.</translation>
    </message>
    <message>
        <source>Sie liegt auf einem schreibgeschützten Datenträger.</source>
        <translation>It is on a write-protected drive.</translation>
    </message>
    <message>
        <source>Es gibt sie nicht.</source>
        <translation>It does not exist.</translation>
    </message>
    <message>
        <source>Sie ist keine gewöhnliche Datei.</source>
        <translation>It is not a regular file.</translation>
    </message>
    <message>
        <source>Sie wird gerade als Programm ausgeführt.</source>
        <translation>It is running as a program.</translation>
    </message>
    <message>
        <source>Die Dateien wurden erfolgreich aus dem Rerorezu geholt.</source>
        <translation>The files were taken out of the container successfully.</translation>
    </message>
    <message>
        <source>Die Dateien wurden aus dem Rerorezu geholt; eine Datei wurde nicht überschrieben und bleibt, wie sie war.</source>
        <translation>The files were taken out of the container; one file was not replaced and stays as it was.</translation>
    </message>
    <message>
        <source>Die Dateien wurden aus dem Rerorezu geholt; %1 Dateien wurden nicht überschrieben und bleiben, wie sie waren.</source>
        <translation>The files were taken out of the container; %1 files were not replaced and stay as they were.</translation>
    </message>
    <message>
        <source>Das Entschlüsseln wurde abgebrochen.</source>
        <translation>Unlocking was stopped.</translation>
    </message>
    <message>
        <source>Es wurde keine Datei nach &quot;%1&quot; geholt.</source>
        <translation>No file was taken out to &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Eine Datei wurde vollständig nach &quot;%1&quot; geholt, die übrigen nicht.</source>
        <translation>One file was taken out to &quot;%1&quot; completely, the others were not.</translation>
    </message>
    <message>
        <source>%1 Dateien wurden vollständig nach &quot;%2&quot; geholt, die übrigen nicht.</source>
        <translation>%1 files were taken out to &quot;%2&quot; completely, the others were not.</translation>
    </message>
    <message>
        <source>Das Entschlüsseln wurde beendet: %1 Die Dateien, die noch folgen sollten, wurden nicht nach (%2) geholt.</source>
        <translation>Unlocking was ended: %1 The files that were still to follow were not taken out to (%2).</translation>
    </message>
    <message>
        <source>Das Verzeichnis kann nicht erstellt werden</source>
        <translation>The folder cannot be created</translation>
    </message>
    <message>
        <source>Der Ordner &quot;%1&quot; liegt auf einem Datenträger, der nur gelesen werden kann; es wird nichts aus dem Rerorezu geholt.</source>
        <translation>The folder &quot;%1&quot; is on a read-only drive; nothing is taken out of the container.</translation>
    </message>
    <message>
        <source>Sie dürfen nicht in den Ordner &quot;%1&quot; schreiben; es wird nichts aus dem Rerorezu geholt.</source>
        <translation>You are not allowed to write to the folder &quot;%1&quot;; nothing is taken out of the container.</translation>
    </message>
    <message>
        <source>Für den Schlüssel des Rerorezues ist nicht genug Arbeitsspeicher frei</source>
        <translation>There is not enough free memory for the container&apos;s key</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert schon. Wollen Sie diese Datei überschreiben?</source>
        <translation>The file &quot;%1&quot; already exists. Do you want to replace this file?</translation>
    </message>
    <message>
        <source>Datei (%1) ist im Rerorezu nicht enthalten.</source>
        <translation>File (%1) is not in the container.</translation>
    </message>
    <message>
        <source>Verzeichnis (%1) konnte nicht erstellt werden.</source>
        <translation>Folder (%1) could not be created.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht erstellt werden.</source>
        <translation>File (%1) could not be created.</translation>
    </message>
    <message>
        <source>Verzeichnis (%1) konnte nicht entschlüsselt werden.</source>
        <translation>Folder (%1) could not be decrypted.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht entschlüsselt werden.</source>
        <translation>File (%1) could not be decrypted.</translation>
    </message>
    <message>
        <source>Datei (%1) wurde beim Einschließen nicht gespeichert: Sie änderte sich, während sie gelesen wurde, oder konnte nicht ganz gelesen werden.</source>
        <translation>File (%1) was not stored when it was locked: it changed while it was being read, or could not be read to its end.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht erstellt werden: Eine andere Datei aus dem Rerorezu hat schon diesen Namen.</source>
        <translation>File (%1) could not be created: another file from the container already has this name.</translation>
    </message>
    <message>
        <source>Datei (%1) konnte nicht erstellt werden: Das Dateisystem unterscheidet nicht zwischen Groß- und Kleinbuchstaben, und eine andere Datei aus dem Rerorezu hat schon diesen Namen.</source>
        <translation>File (%1) could not be created: the file system does not tell upper-case and lower-case letters apart, and another file from the container already has this name.</translation>
    </message>
    <message>
        <source>Das Dateisystem von (%1) nimmt keine Zugriffsrechte an: Die Dateien wurden ohne ihre gespeicherten Zugriffsrechte aus dem Rerorezu geholt.</source>
        <translation>The file system of (%1) does not keep permissions: the files were taken out of the container without their stored permissions.</translation>
    </message>
    <message>
        <source>Dieser Rerorezu ist schon stark verschlüsselt.</source>
        <translation>This container is already strongly encrypted.</translation>
    </message>
    <message>
        <source>Der Name eines starken Rerorezues muß auf &quot;.kryx&quot; enden.</source>
        <translation>The name of a strong container must end in &quot;.kryx&quot;.</translation>
    </message>
    <message>
        <source>Der starke Rerorezu kann nicht an die Stelle des alten treten. Bitte wählen Sie einen anderen Namen.</source>
        <translation>The strong container cannot take the place of the old one. Please choose another name.</translation>
    </message>
    <message>
        <source>Der starke Rerorezu &quot;%1&quot; wurde erstellt. Der alte Rerorezu &quot;%2&quot; ist unverändert noch vorhanden und schützt die Dateien nicht: Löschen Sie ihn, wenn Sie ihn nicht mehr brauchen.</source>
        <translation>The strong container &quot;%1&quot; was created. The old container &quot;%2&quot; is still there, unchanged, and does not protect the files: delete it when you no longer need it.</translation>
    </message>
    <message>
        <source>Der starke Rerorezu &quot;%1&quot; wurde erstellt und geprüft. Der alte Rerorezu &quot;%2&quot; wurde gelöscht.</source>
        <translation>The strong container &quot;%1&quot; was created and verified. The old container &quot;%2&quot; was deleted.</translation>
    </message>
    <message>
        <source>Die Umwandlung wurde abgebrochen. Der starke Rerorezu &quot;%1&quot; wurde nicht erstellt; der alte Rerorezu &quot;%2&quot; ist unverändert.</source>
        <translation>The conversion was stopped. The strong container &quot;%1&quot; was not created; the old container &quot;%2&quot; is unchanged.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) wurde nicht gelöscht, weil nicht alle Dateien übernommen wurden.</source>
        <translation>The old container (%1) was not deleted because not all files were carried over.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) wurde nicht gelöscht, weil der neue (%2) nicht fehlerfrei zurückgelesen werden konnte.</source>
        <translation>The old container (%1) was not deleted because the new one (%2) could not be read back without errors.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) wurde nicht gelöscht, weil das Programm beendet werden soll.</source>
        <translation>The old container (%1) was not deleted because the program is about to close.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) konnte nicht gelöscht werden.</source>
        <translation>The old container (%1) could not be deleted.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) wurde während der Umwandlung verändert; der neue könnte alte und neue Teile mischen und wurde deshalb nicht erstellt.</source>
        <translation>The old container (%1) was changed during the conversion; the new one could mix old and new parts and was therefore not created.</translation>
    </message>
    <message>
        <source>Der starke Rerorezu &quot;%1&quot; wurde erstellt. Der alte Rerorezu &quot;%2&quot; ist während der Umwandlung umbenannt oder gelöscht worden und unter seinem Namen nicht mehr zu finden; wo er noch unter einem anderen Namen liegt, schützt er die Dateien nicht.</source>
        <translation>The strong container &quot;%1&quot; was created. The old container &quot;%2&quot; was renamed or deleted during the conversion and can no longer be found under its name; wherever it still is under another name, it does not protect the files.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) ist während der Umwandlung umbenannt oder gelöscht worden und unter seinem Namen nicht mehr zu finden.</source>
        <translation>The old container (%1) was renamed or deleted during the conversion and can no longer be found under its name.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) wurde nicht gelöscht, weil er während der Umwandlung umbenannt oder gelöscht wurde.</source>
        <translation>The old container (%1) was not deleted because it was renamed or deleted during the conversion.</translation>
    </message>
    <message>
        <source>Der alte Rerorezu (%1) wurde nicht gelöscht, weil er seit der Umwandlung verändert wurde.</source>
        <translation>The old container (%1) was not deleted because it has been changed since the conversion.</translation>
    </message>
    <message>
        <source>FUSE fehlt (/dev/fuse ist nicht da): Ein Rerorezu kann nicht geöffnet werden, ohne ihn auszupacken.</source>
        <translation>FUSE is missing (there is no /dev/fuse): a container cannot be opened without unpacking it.</translation>
    </message>
    <message>
        <source>Der Ordner (%1) existiert nicht.</source>
        <translation>The folder (%1) does not exist.</translation>
    </message>
    <message>
        <source>Der Rerorezu konnte nicht in (%1) geöffnet werden: %2</source>
        <translation>The container could not be opened in (%1): %2</translation>
    </message>
    <message>
        <source>In (%1) ist kein Rerorezu geöffnet.</source>
        <translation>No container is open in (%1).</translation>
    </message>
    <message>
        <source>Der Rerorezu in (%1) wird noch benutzt: Eine Datei daraus ist in einem Programm offen.</source>
        <translation>The container in (%1) is still in use: a file from it is open in a program.</translation>
    </message>
    <message>
        <source>Der Rerorezu in (%1) konnte nicht geschlossen werden: %2</source>
        <translation>The container in (%1) could not be closed: %2</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; wird nicht angenommen: %3</source>
        <translation>%1 &quot;%2&quot; is not accepted: %3</translation>
    </message>
    <message>
        <source>%1 wird nicht angenommen: %2</source>
        <translation>%1 is not accepted: %2</translation>
    </message>
    <message>
        <source>Der Empfänger</source>
        <translation>The recipient</translation>
    </message>
    <message>
        <source>Der Empfänger in Zeile %1 von &quot;%2&quot;</source>
        <translation>The recipient in line %1 of &quot;%2&quot;</translation>
    </message>
    <message>
        <source>Der Schlüssel in Zeile %1 der Schlüsseldatei &quot;%2&quot;</source>
        <translation>The key in line %1 of the key file &quot;%2&quot;</translation>
    </message>
    <message>
        <source>Er ist leer.</source>
        <translation>It is empty.</translation>
    </message>
    <message>
        <source>Das ist kein Schlüssel in der Schreibweise von age.</source>
        <translation>This is not a key as age writes one.</translation>
    </message>
    <message>
        <source>Seine Prüfsumme stimmt nicht; vermutlich ist er falsch abgeschrieben.</source>
        <translation>Its checksum does not match; it was probably copied wrongly.</translation>
    </message>
    <message>
        <source>Das ist ein geheimer Schlüssel (AGE-SECRET-KEY-1...), kein öffentlicher; geben Sie den öffentlichen (age1...) an.</source>
        <translation>This is a secret key (AGE-SECRET-KEY-1...), not a public one; give the public one (age1...).</translation>
    </message>
    <message>
        <source>Das ist ein öffentlicher Schlüssel (age1...), kein geheimer; eine Schlüsseldatei hält den geheimen (AGE-SECRET-KEY-1...).</source>
        <translation>This is a public key (age1...), not a secret one; a key file holds the secret one (AGE-SECRET-KEY-1...).</translation>
    </message>
    <message>
        <source>Schlüssel dieser Art (anderer Anfang als age1 und AGE-SECRET-KEY-1) kennt dieses Programm nicht.</source>
        <translation>This program does not know keys of this kind (beginning otherwise than age1 and AGE-SECRET-KEY-1).</translation>
    </message>
    <message>
        <source>ssh-Schlüssel nimmt dieses Programm nicht; nur Schlüssel von age-keygen oder kry key new.</source>
        <translation>This program does not take ssh keys; only keys from age-keygen or kry key new.</translation>
    </message>
    <message>
        <source>Er hat nicht die Länge eines X25519-Schlüssels.</source>
        <translation>It does not have the length of an X25519 key.</translation>
    </message>
    <message>
        <source>Mit diesem öffentlichen Schlüssel läßt sich kein gemeinsamer Schlüssel vereinbaren.</source>
        <translation>No shared key can be agreed with this public key.</translation>
    </message>
    <message>
        <source>Die Schlüsseldatei &quot;%1&quot; enthält keinen Schlüssel.</source>
        <translation>The key file &quot;%1&quot; holds no key.</translation>
    </message>
    <message>
        <source>Die Schlüsseldatei &quot;%1&quot; konnte nicht gelesen werden.</source>
        <translation>The key file &quot;%1&quot; could not be read.</translation>
    </message>
    <message>
        <source>Die Empfängerdatei &quot;%1&quot; konnte nicht gelesen werden.</source>
        <translation>The recipients file &quot;%1&quot; could not be read.</translation>
    </message>
    <message>
        <source>Warnung: Die Schlüsseldatei &quot;%1&quot; ist auch für andere Benutzer lesbar; mit chmod 600 ist sie nur noch für Sie lesbar.</source>
        <translation>Warning: the key file &quot;%1&quot; can be read by other users too; chmod 600 makes it readable by you alone.</translation>
    </message>
    <message>
        <source>Keiner der angegebenen Schlüssel öffnet diesen Rerorezu. Zugriff verweigert.</source>
        <translation>None of the keys given opens this container. Access denied.</translation>
    </message>
    <message>
        <source>Ein Rerorezu nimmt höchstens 253 Empfänger und ein Paßwort.</source>
        <translation>A container takes at most 253 recipients and one password.</translation>
    </message>
    <message>
        <source>Für Empfänger muß der Rerorezu stark verschlüsselt sein: sein Name muß auf .kryx enden.</source>
        <translation>For recipients the container must be strongly encrypted: its name must end in .kryx.</translation>
    </message>
    <message>
        <source>mit einem Paßwort</source>
        <translation>with one password</translation>
    </message>
    <message>
        <source>mit %1 Paßwörtern</source>
        <translation>with %1 passwords</translation>
    </message>
    <message>
        <source>mit dem Schlüssel eines Empfängers</source>
        <translation>with the key of one recipient</translation>
    </message>
    <message>
        <source>mit den Schlüsseln von %1 Empfängern</source>
        <translation>with the keys of %1 recipients</translation>
    </message>
    <message>
        <source>Öffnen läßt er sich %1 und %2.</source>
        <translation>It opens %1 and %2.</translation>
    </message>
    <message>
        <source>Öffnen läßt er sich %1.</source>
        <translation>It opens %1.</translation>
    </message>
    <message>
        <source>Der Empfänger wurde hinzugefügt; sein Schlüssel öffnet den Rerorezu jetzt.</source>
        <translation>The recipient was added; their key now opens the container.</translation>
    </message>
    <message>
        <source>Der Empfänger wurde entfernt; sein Schlüssel öffnet den Rerorezu nicht mehr. Eine Kopie von vor der Änderung öffnet er weiterhin.</source>
        <translation>The recipient was removed; their key no longer opens the container. It still opens a copy made before the change.</translation>
    </message>
    <message>
        <source>Der Rerorezu hat jetzt ein Paßwort; es öffnet ihn neben den Schlüsseln seiner Empfänger.</source>
        <translation>The container has a password now; it opens it beside the keys of its recipients.</translation>
    </message>
    <message>
        <source>Das Paßwort wurde entfernt; der Rerorezu öffnet sich nur noch mit den Schlüsseln seiner Empfänger.</source>
        <translation>The password was removed; the container now opens only with the keys of its recipients.</translation>
    </message>
    <message>
        <source>Dieser Empfänger kann den Rerorezu schon öffnen; nichts wurde geändert.</source>
        <translation>This recipient can open the container already; nothing was changed.</translation>
    </message>
    <message>
        <source>Dieser Empfänger hat keinen Schlüsselplatz in dem Rerorezu; nichts wurde geändert.</source>
        <translation>This recipient has no key slot in the container; nothing was changed.</translation>
    </message>
    <message>
        <source>Der Rerorezu hat kein Paßwort; nichts wurde geändert.</source>
        <translation>The container has no password; nothing was changed.</translation>
    </message>
    <message>
        <source>Danach würde kein Schlüssel und kein Paßwort den Rerorezu mehr öffnen; nichts wurde geändert.</source>
        <translation>Afterwards no key and no password would open the container; nothing was changed.</translation>
    </message>
    <message>
        <source>Der Rerorezu hat keinen freien Schlüsselplatz mehr; nichts wurde geändert. Entfernen Sie zuerst einen Empfänger, oder schließen Sie den Ordner neu ein.</source>
        <translation>The container has no free key slot left; nothing was changed. Remove a recipient first, or lock the folder anew.</translation>
    </message>
    <message>
        <source>Der Rerorezu (%1) wurde verändert oder ersetzt, seit er geöffnet wurde: Aus ihm wird nichts mehr gelesen.</source>
        <translation>The container (%1) has been changed or replaced since it was opened: nothing more is read from it.</translation>
    </message>
</context>
</TS>
