<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>web</name>
    <message>
        <source>Verschlüsselt und entschlüsselt hier im Browser. Keine Datei und kein Paßwort verläßt diesen Rechner.</source>
        <translation>Locks and unlocks here in the browser. No file and no password leaves this computer.</translation>
    </message>
    <message>
        <source>Rerorezu arbeitet nicht im Rahmen einer anderen Seite. Öffnen Sie es für sich allein.</source>
        <translation>Rerorezu does not work inside a frame of another page. Open it on its own.</translation>
    </message>
    <message>
        <source>Diese gespeicherte Seite kann nicht arbeiten: Ihr fehlen Teile, die nur mit der Website kommen. Zum Speichern gibt es die Seite als eine einzige Datei, die auch ohne Netz arbeitet: %1.</source>
        <translation>This saved page cannot work: it lacks parts that come only with the website. For saving, the page comes as one single file, which also works offline: %1.</translation>
    </message>
    <message>
        <source>Entschlüsseln</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>Rerorezu (*.kry, *.kryx):</source>
        <translation>Container (*.kry, *.kryx):</translation>
    </message>
    <message>
        <source>Rerorezu hierher ziehen</source>
        <translation>Drag a container here</translation>
    </message>
    <message>
        <source>Entschlüsseln...</source>
        <translation>Unlock...</translation>
    </message>
    <message>
        <source>Inhalt anschauen...</source>
        <translation>Show contents...</translation>
    </message>
    <message>
        <source>Prüfen...</source>
        <translation>Verify...</translation>
    </message>
    <message>
        <source>Verschlüsseln</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>Verzeichnis:</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>Verzeichnis hierher ziehen</source>
        <translation>Drag a folder here</translation>
    </message>
    <message>
        <source>Leere Verzeichnisse darin gibt der Browser aus dieser Auswahl nicht weiter: Sie fehlen im Rerorezu. Hierher gezogen, kommen sie mit.</source>
        <translation>The browser does not pass on the empty folders within it from this selection: they are missing from the container. Dragged here, they come along.</translation>
    </message>
    <message>
        <source>Verschlüsseln...</source>
        <translation>Lock...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Rerorezu anlegen</source>
        <translation>Create container</translation>
    </message>
    <message>
        <source>Dateiname:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Zugriffsberechtigung</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>Paßwort eingeben:</source>
        <translation>Enter password:</translation>
    </message>
    <message>
        <source>Paßwort nochmal eingeben:</source>
        <translation>Enter password again:</translation>
    </message>
    <message>
        <source>Dateien entschlüsseln...</source>
        <translation>Unlock files...</translation>
    </message>
    <message>
        <source>Wohin sollen die Dateien?</source>
        <translation>Where should the files go?</translation>
    </message>
    <message>
        <source>Verzeichnis auswählen...</source>
        <translation>Choose folder...</translation>
    </message>
    <message>
        <source>Herunterladen</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Datei überschreiben?</source>
        <translation>Replace file?</translation>
    </message>
    <message>
        <source>Alle</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Es sind folgende Fehler aufgetreten...</source>
        <translation>The following errors occurred...</translation>
    </message>
    <message>
        <source>Inhalt des Rerorezues</source>
        <translation>Contents of the container</translation>
    </message>
    <message>
        <source>Alle auswählen</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Größe</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Geändert</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>Pfeiltasten wählen eine Zeile, die Leertaste kreuzt sie an.</source>
        <translation>The arrow keys choose a row, the Space key ticks it.</translation>
    </message>
    <message>
        <source>Auswahl entschlüsseln...</source>
        <translation>Unlock selection...</translation>
    </message>
    <message>
        <source>Alle entschlüsseln...</source>
        <translation>Unlock all...</translation>
    </message>
    <message>
        <source>In starken Rerorezu umwandeln...</source>
        <translation>Convert to strong container...</translation>
    </message>
    <message>
        <source>Paßwort ändern...</source>
        <translation>Change password...</translation>
    </message>
    <message>
        <source>Gibt dem Rerorezu ein neues Paßwort; nur der Schlüssel wird neu geschrieben, die Dateien bleiben, wie sie sind.</source>
        <translation>Gives the container a new password; only the key is written anew, the files stay as they are.</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Ein neues Paßwort schreibt der Browser in eine Kopie des Rerorezues, die erst ganz geschrieben an dessen Stelle tritt: Der Rerorezu öffnet sich in jedem Augenblick mit dem alten oder dem neuen Paßwort. Die Kopie braucht auf dem Datenträger so viel Platz wie der Rerorezu selbst.</source>
        <translation>The browser writes a new password into a copy of the container, which takes its place only once written whole: the container opens at every moment with the old or the new password. The copy needs as much space on the disk as the container itself.</translation>
    </message>
    <message>
        <source>Dateien werden nun verarbeitet...</source>
        <translation>Processing files...</translation>
    </message>
    <message>
        <source>Dateistruktur wird eingelesen...</source>
        <translation>Reading the folder structure...</translation>
    </message>
    <message>
        <source>Paßwort festlegen</source>
        <translation>Set password</translation>
    </message>
    <message>
        <source>Sie müssen ein Paßwort eingeben.</source>
        <translation>You must enter a password.</translation>
    </message>
    <message>
        <source>Die Paßwörter müssen übereinstimmen.</source>
        <translation>The passwords must match.</translation>
    </message>
    <message>
        <source>Rerorezu</source>
        <translation>Rerorezu container</translation>
    </message>
    <message>
        <source>Heruntergeladen: %1</source>
        <translation>Downloaded: %1</translation>
    </message>
    <message>
        <source>„%1“</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>Der Vorgang wurde unerwartet abgebrochen: %1</source>
        <translation>The operation stopped unexpectedly: %1</translation>
    </message>
    <message>
        <source>Schlüsseldatei...</source>
        <translation>Key file...</translation>
    </message>
    <message>
        <source>Öffnet den Rerorezu mit Ihrem geheimen Schlüssel (AGE-SECRET-KEY-1...) aus einer Datei statt mit dem Paßwort.</source>
        <translation>Opens the container with your secret key (AGE-SECRET-KEY-1...) from a file instead of the password.</translation>
    </message>
</context>
</TS>
