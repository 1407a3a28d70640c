<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>QFileDialog</name>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <extracomment>Qt&apos;s own text, in English already; German comes from Qt&apos;s translations (qtbase_de).</extracomment>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>desktop</name>
    <message>
        <source>Die Datei oder den Ordner &quot;%1&quot; gibt es nicht.</source>
        <translation>The file or folder &quot;%1&quot; does not exist.</translation>
    </message>
    <message>
        <source>Fehler</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Neues Paßwort festlegen</source>
        <translation>Set new password</translation>
    </message>
    <message>
        <source>Es ist nicht genug Arbeitsspeicher frei, um den Vorgang zu beenden</source>
        <translation>There is not enough free memory to finish the operation</translation>
    </message>
    <message>
        <source>Der Schlüssel wird aus dem Paßwort berechnet...</source>
        <translation>Computing the key from the password...</translation>
    </message>
    <message>
        <source>Rerorezu, stark verschlüsselt</source>
        <translation>Rerorezu container, strongly encrypted</translation>
    </message>
    <message>
        <source>Rerorezu</source>
        <translation>Rerorezu container</translation>
    </message>
    <message>
        <source>Der Ordner (%1) zum Öffnen des Rerorezues konnte nicht angelegt werden: %2</source>
        <translation>The folder (%1) to open the container in could not be created: %2</translation>
    </message>
    <message>
        <source>Eine Datei aus dem Rerorezu ist noch in einem Programm offen.

Soll er trotzdem geschlossen werden? Sein Ordner verschwindet dann sofort, und ganz geschlossen wird er, sobald das Programm die Datei freigibt. Mit &quot;Nein&quot; bleibt er geöffnet.</source>
        <translation>A file from the container is still open in a program.

Close it anyway? Its folder disappears at once, and it is closed completely as soon as the program lets go of the file. With &quot;No&quot; it stays open.</translation>
    </message>
</context>
<context>
    <name>rz::ui::TAboutBox</name>
    <message>
        <source>Info</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Rerorezu 2.0 - ein Programm von ROZIRED</source>
        <translation>Rerorezu 2.0 - a program by ROZIRED</translation>
    </message>
    <message>
        <source>Rerorezu wird von ROZIRED entwickelt und gepflegt (%1)</source>
        <translation>Rerorezu is developed and maintained by ROZIRED (%1)</translation>
    </message>
    <message>
        <source>Kleine Programme für den Alltag.</source>
        <translation>Small programs for everyday use.</translation>
    </message>
    <message>
        <source>Neue Versionen, Antworten auf häufige Fragen und unsere weiteren Programme finden Sie auf unserer Homepage: %1</source>
        <translation>New versions, answers to frequently asked questions and our other programs are on our homepage: %1</translation>
    </message>
</context>
<context>
    <name>rz::ui::TBitBtn</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Ja</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Nein</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>rz::ui::TCodeInForm</name>
    <message>
        <source>Paßwort festlegen</source>
        <translation>Set password</translation>
    </message>
    <message>
        <source>Paßwort eingeben:</source>
        <translation>Enter the password:</translation>
    </message>
    <message>
        <source>Paßwort nochmal eingeben:</source>
        <translation>Enter the password again:</translation>
    </message>
    <message>
        <source>Die Paßwörter müssen übereinstimmen.</source>
        <translation>The passwords must match.</translation>
    </message>
    <message>
        <source>Paßwörter verschieden</source>
        <translation>Passwords differ</translation>
    </message>
    <message>
        <source>Sie müssen ein Paßwort eingeben.</source>
        <translation>You must enter a password.</translation>
    </message>
    <message>
        <source>Kein Paßwort eingegeben</source>
        <translation>No password entered</translation>
    </message>
</context>
<context>
    <name>rz::ui::TDecodePassForm</name>
    <message>
        <source>Zugriffsberechtigung</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>Paßwort eingeben:</source>
        <translation>Enter the password:</translation>
    </message>
    <message>
        <source>&amp;Schlüsseldatei...</source>
        <translation>&amp;Key file...</translation>
    </message>
    <message>
        <source>Öffnet den Rerorezu mit Ihrem geheimen Schlüssel (AGE-SECRET-KEY-1...) aus einer Datei statt mit dem Paßwort.</source>
        <translation>Opens the container with your secret key (AGE-SECRET-KEY-1...) from a file instead of the password.</translation>
    </message>
    <message>
        <source>Schlüsseldatei wählen</source>
        <translation>Choose key file</translation>
    </message>
</context>
<context>
    <name>rz::ui::TFehlerForm</name>
    <message>
        <source>Es sind folgende Fehler aufgetreten...</source>
        <translation>The following errors occurred...</translation>
    </message>
</context>
<context>
    <name>rz::ui::TInfoForm</name>
    <message>
        <source>Dateistruktur wird eingelesen...</source>
        <translation>Reading the folder structure...</translation>
    </message>
</context>
<context>
    <name>rz::ui::TMainForm</name>
    <message>
        <source>Verschlüsseln - Verzeichnis auswählen, dessen Inhalt verschlüsselt werden soll und auf &quot;Go!&quot; klicken</source>
        <translation>Lock - choose the folder whose contents are to be locked and click &quot;Go!&quot;</translation>
    </message>
    <message>
        <source>Verzeichnis verschlüsseln</source>
        <translation>Lock a folder</translation>
    </message>
    <message>
        <source>Vorgang starten...</source>
        <translation>Start the operation...</translation>
    </message>
    <message>
        <source>Entschlüsseln - KRY-Datei auswählen, deren Inhalt entschlüsselt werden soll und auf &quot;Go!&quot; klicken</source>
        <translation>Unlock - choose the .kry file whose contents are to be unlocked and click &quot;Go!&quot;</translation>
    </message>
    <message>
        <source>Dateien entschlüsseln...</source>
        <translation>Unlock files...</translation>
    </message>
    <message>
        <source>&amp;Inhalt anschauen...</source>
        <translation>&amp;Show contents...</translation>
    </message>
    <message>
        <source>Informationen - Bitte lesen Sie sich diesen Text durch</source>
        <translation>Information - Please read this text</translation>
    </message>
    <message>
        <source>KRY-Datei Informationen </source>
        <translation>About .kry files </translation>
    </message>
    <message>
        <source>Auf zur ROZIRED Homepage...</source>
        <translation>Visit the ROZIRED homepage...</translation>
    </message>
    <message>
        <source>Ueber</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Informationen über das Programm</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>Ende</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Hiermit verlassen Sie das Programm</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>Rerorezu anlegen</source>
        <translation>Create container</translation>
    </message>
    <message>
        <source>Verschlüsseln</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>Entschlüsseln</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>Informationen</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Ö&amp;ffnen...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>Zeigt die Dateien des Rerorezues in der Dateiverwaltung, ohne ihn auszupacken.</source>
        <translation>Shows the files of the container in the file manager without unpacking it.</translation>
    </message>
</context>
<context>
    <name>rz::ui::TOverrideForm</name>
    <message>
        <source>Datei überschreiben?</source>
        <translation>Replace file?</translation>
    </message>
    <message>
        <source>&amp;Alle</source>
        <translation>&amp;All</translation>
    </message>
    <message>
        <source>&amp;Keine</source>
        <translation>N&amp;one</translation>
    </message>
</context>
<context>
    <name>rz::ui::TProForm</name>
    <message>
        <source>Dateien werden nun verarbeitet...</source>
        <translation>Processing the files...</translation>
    </message>
</context>
<context>
    <name>rz::ui::TSelectDirDlg</name>
    <message>
        <source>Verzeichnis auswählen</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>Verzeichnis&amp;name:</source>
        <translation>Folder &amp;name:</translation>
    </message>
    <message>
        <source>&amp;Verzeichnisse:</source>
        <translation>&amp;Folders:</translation>
    </message>
    <message>
        <source>Dateien:</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>Bestätigung</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?</source>
        <translation>The folder given does not exist. Should it be created?</translation>
    </message>
</context>
<context>
    <name>rz::ui::TViewForm</name>
    <message>
        <source>Inhalt des Rerorezues</source>
        <translation>Contents of the container</translation>
    </message>
    <message>
        <source>&amp;Suchen:</source>
        <translation>&amp;Search:</translation>
    </message>
    <message>
        <source>Teil eines Namens</source>
        <translation>Part of a name</translation>
    </message>
    <message>
        <source>Zeigt nur die Namen, die den Text enthalten; mit &quot;\&quot; oder &quot;/&quot; darin den ganzen Pfad.</source>
        <translation>Shows only the names that contain the text; with &quot;\&quot; or &quot;/&quot; in it, the whole path.</translation>
    </message>
    <message>
        <source>&amp;Auswahl entschlüsseln...</source>
        <translation>&amp;Unlock selection...</translation>
    </message>
    <message>
        <source>Holt die markierten Dateien in ein Verzeichnis Ihrer Wahl.</source>
        <translation>Unlocks the selected files into a folder of your choice.</translation>
    </message>
    <message>
        <source>In starken Rerorezu &amp;umwandeln...</source>
        <translation>&amp;Convert to strong container...</translation>
    </message>
    <message>
        <source>Schreibt alle Dateien in einen neuen, verschlüsselten Rerorezu (*.kryx); der alte bleibt, wie er ist.</source>
        <translation>Writes all files into a new, encrypted container (*.kryx); the old one stays as it is.</translation>
    </message>
    <message>
        <source>&amp;Paßwort ändern...</source>
        <translation>Change &amp;password...</translation>
    </message>
    <message>
        <source>Gibt dem Rerorezu ein neues Paßwort; nur der Schlüssel wird neu geschrieben, die Dateien bleiben, wie sie sind.</source>
        <translation>Gives the container a new password; only the key is written anew, the files stay as they are.</translation>
    </message>
    <message>
        <source>1 Zeile</source>
        <translation>1 row</translation>
    </message>
    <message>
        <source>%1 Zeilen</source>
        <translation>%1 rows</translation>
    </message>
    <message>
        <source>%1 von %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Ö&amp;ffnen</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>Sch&amp;ließen</source>
        <translation>Cl&amp;ose</translation>
    </message>
    <message>
        <source>Schließt den geöffneten Rerorezu wieder: Seine Dateien verschwinden aus der Dateiverwaltung.</source>
        <translation>Closes the opened container again: its files disappear from the file manager.</translation>
    </message>
    <message>
        <source>Zeigt die Dateien des Rerorezues in der Dateiverwaltung, ohne ihn auszupacken: Jedes Programm kann sie dort lesen, bis Sie ihn schließen.</source>
        <translation>Shows the files of the container in the file manager without unpacking it: any program can read them there until you close it.</translation>
    </message>
</context>
</TS>
