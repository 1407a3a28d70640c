<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>kry</name>
    <message>
        <source>Es fehlt der ORDNER.</source>
        <translation>FOLDER is missing.</translation>
    </message>
    <message>
        <source>Es fehlt der CONTAINER.</source>
        <translation>CONTAINER is missing.</translation>
    </message>
    <message>
        <source>Zu viele Angaben: %1.</source>
        <translation>Too many arguments: %1.</translation>
    </message>
    <message>
        <source>ORDNER darf nicht leer sein.</source>
        <translation>FOLDER must not be empty.</translation>
    </message>
    <message>
        <source>CONTAINER darf nicht leer sein.</source>
        <translation>CONTAINER must not be empty.</translation>
    </message>
    <message>
        <source>Ein NAME darf nicht leer sein.</source>
        <translation>A NAME must not be empty.</translation>
    </message>
    <message>
        <source>Mit --strong muß der Name des Rerorezues auf .kryx enden.</source>
        <translation>With --strong, the container&apos;s name must end in .kryx.</translation>
    </message>
    <message>
        <source>Der Name des neuen Rerorezues muß auf .kryx enden.</source>
        <translation>The new container&apos;s name must end in .kryx.</translation>
    </message>
    <message>
        <source>Die Option %1 gibt es bei &quot;kry %2&quot; nicht.</source>
        <translation>&quot;kry %2&quot; has no option %1.</translation>
    </message>
    <message>
        <source>Die Option %1 braucht einen Wert.</source>
        <translation>The option %1 needs a value.</translation>
    </message>
    <message>
        <source>Der Wert der Option %1 darf nicht leer sein.</source>
        <translation>The value of the option %1 must not be empty.</translation>
    </message>
    <message>
        <source>Die Option &quot;--overwrite&quot; kennt nur &quot;all&quot; und &quot;none&quot;, nicht %1.</source>
        <translation>The option &quot;--overwrite&quot; takes only &quot;all&quot; and &quot;none&quot;, not %1.</translation>
    </message>
    <message>
        <source>Die Option &quot;--level&quot; nimmt eine Zahl von 1 bis 19, nicht %1.</source>
        <translation>The option &quot;--level&quot; takes a number from 1 to 19, not %1.</translation>
    </message>
    <message>
        <source>Die Option %1 nimmt keinen Wert.</source>
        <translation>The option %1 takes no value.</translation>
    </message>
    <message>
        <source>Unbekannte Option %1.</source>
        <translation>Unknown option %1.</translation>
    </message>
    <message>
        <source>Es fehlt der Befehl.</source>
        <translation>The command is missing.</translation>
    </message>
    <message>
        <source>Unbekannter Befehl %1.</source>
        <translation>Unknown command %1.</translation>
    </message>
    <message>
        <source>  --password-stdin        das Paßwort aus der ersten Zeile der Standardeingabe lesen
                          (sonst wird es am Terminal ohne Anzeige abgefragt)
  -q, --quiet             keine Fortschrittsanzeige und keine Erfolgsmeldung
  -h, --help              diese Hilfe
</source>
        <translation>  --password-stdin        read the password from the first line of standard input
                          (otherwise it is asked on the terminal without echo)
  -q, --quiet             no progress display and no success message
  -h, --help              this help
</translation>
    </message>
    <message>
        <source>
Rückgabewert: 0 fertig; 1 fertig, aber einzelne Dateien sind fehlgeschlagen;
2 abgelehnt, abgebrochen oder fehlgeschlagen; 64 Fehler im Aufruf.
</source>
        <translation>
Exit status: 0 done; 1 done, but some files failed;
2 refused, stopped or failed; 64 usage error.
</translation>
    </message>
    <message>
        <source>Aufruf: kry lock ORDNER [-o CONTAINER] [--strong] [--level N | --store] [--replace]
       [--password-stdin] [-q]

Schließt ORDNER und alle Unterverzeichnisse in einen Rerorezu ein. Das Paßwort wird
zweimal abgefragt. Die Original-Dateien bleiben, wo sie sind. Der Rerorezu bekommt
seinen Namen erst, wenn er vollständig auf der Platte steht; bis dahin, und wenn
kry scheitert oder abgebrochen wird, bleibt eine vorhandene Datei dieses Namens,
wie sie war.

  -o, --output CONTAINER  Name der .kry-Datei; ohne diese Option ORDNER.kry neben
                          dem Ordner (alles.kry für das Wurzelverzeichnis). Ein Name
                          auf .kryx ergibt einen stark verschlüsselten Rerorezu.
  --strong                stark verschlüsselt (Argon2id, XChaCha20-Poly1305): nur mit
                          dem Paßwort lesbar, jede Änderung wird erkannt; ohne -o heißt
                          er ORDNER.kryx. Ein .kry-Rerorezu verbirgt nichts vor dem,
                          der die Datei hat.
  --level N               einen .kryx-Rerorezu mit zstd-Stufe N (1 bis 19) komprimieren;
                          ohne diese Option Stufe 3 (schnell). Was sich nicht
                          komprimieren läßt, wird unverändert gespeichert.
  --store                 einen .kryx-Rerorezu nicht komprimieren: seine Größe verrät
                          dann nur die Größen der Dateien, nicht, wie gut sie sich
                          komprimieren lassen
  --replace               eine vorhandene Datei dieses Namens ohne Rückfrage ersetzen;
                          sonst wird am Terminal gefragt, und ohne Terminal bleibt
                          sie unverändert (Rückgabewert 2). Eine schreibgeschützte
                          Datei wird nie ersetzt.
</source>
        <translation>Usage: kry lock FOLDER [-o CONTAINER] [--strong] [--level N | --store] [--replace]
       [--password-stdin] [-q]

Locks FOLDER and all its subfolders into a container. The password is asked
twice. The original files stay where they are. The container takes its name
only once it is complete on the disk; until then, and when kry fails or is
stopped, an existing file of that name stays as it was.

  -o, --output CONTAINER  name of the .kry file; without this option FOLDER.kry beside
                          the folder (alles.kry for the root folder). A name ending
                          in .kryx makes a strongly encrypted container.
  --strong                strongly encrypted (Argon2id, XChaCha20-Poly1305): readable
                          only with the password, every change is detected; without -o
                          it is named FOLDER.kryx. A .kry container hides nothing from
                          whoever has the file.
  --level N               compress a .kryx container with zstd level N (1 to 19);
                          without this option level 3 (fast). What cannot be
                          compressed is stored unchanged.
  --store                 do not compress a .kryx container: its size then gives away
                          only the sizes of the files, not how well they
                          compress
  --replace               replace an existing file of that name without asking;
                          otherwise kry asks on the terminal, and without a terminal
                          the file stays unchanged (exit status 2). A read-only
                          file is never replaced.
</translation>
    </message>
    <message>
        <source>Beispiel: kry lock ~/Briefe -o /mnt/stick/briefe.kry</source>
        <translation>Example: kry lock ~/Letters -o /mnt/stick/letters.kry</translation>
    </message>
    <message>
        <source>Aufruf: kry unlock CONTAINER [NAME...] [-C ZIEL] [--overwrite=all|none] [--password-stdin] [-q]

Holt alle Dateien aus dem Rerorezu CONTAINER nach ZIEL und stellt ihre Zeiten wieder her;
mit NAME nur diese Dateien und alles in diesen Ordnern, die Namen so geschrieben, wie
kry list sie zeigt. Eine Datei erscheint erst unter ihrem Namen, wenn sie vollständig
geschrieben ist; eine Datei, die sie ersetzt, bleibt bis dahin unverändert.

  -C, --directory ZIEL    Zielverzeichnis (Standard: das aktuelle Verzeichnis); es wird
                          angelegt, wenn es fehlt.
  --overwrite=all         vorhandene Dateien ohne Rückfrage überschreiben
  --overwrite=none        vorhandene Dateien ohne Rückfrage stehen lassen
</source>
        <translation>Usage: kry unlock CONTAINER [NAME...] [-C DEST] [--overwrite=all|none] [--password-stdin] [-q]

Extracts all files from the container CONTAINER into DEST and restores their times;
with NAME only these files and everything in these folders, the names written as
kry list shows them. A file appears under its name only once it is completely
written; a file it replaces stays unchanged until then.

  -C, --directory DEST    destination folder (default: the current folder); it is
                          created when it is missing.
  --overwrite=all         replace existing files without asking
  --overwrite=none        leave existing files as they are, without asking
</translation>
    </message>
    <message>
        <source>
Ohne --overwrite wird vor jeder vorhandenen Datei am Terminal gefragt: j = Ja,
n = Nein, a = Alle (auch alle weiteren überschreiben), k = Keine (keine weitere
überschreiben). Ohne Terminal bleiben vorhandene Dateien unverändert.
</source>
        <translation>
Without --overwrite, kry asks on the terminal before each existing file: y = Yes,
n = No, a = All (replace all further ones too), o = None (replace no further
one). Without a terminal, existing files stay unchanged.
</translation>
    </message>
    <message>
        <source>Beispiel: kry unlock briefe.kry -C ~/Briefe-zurück</source>
        <translation>Example: kry unlock letters.kry -C ~/letters-back</translation>
    </message>
    <message>
        <source>Aufruf: kry list [-l] CONTAINER [--password-stdin]

Zeigt die Namen der Dateien im Rerorezu, einen je Zeile, in der gespeicherten Reihenfolge
(ein .kryx-Rerorezu der Version 3 hält Dateien gleichen Namens beieinander),
mit &quot;/&quot; zwischen den Ordnern. Steuerzeichen in Namen zeigt kry wie tar als \n, \t, \r,
\a, \b, \v, \f, sonst mit drei Oktalziffern je Byte (\033); ein \ beginnt immer eine
solche Angabe.

  -l, --long              dazu die Größe in Bytes, bei einem .kryx-Rerorezu auch, wie
                          viel er davon (komprimiert) belegt, und die letzte Änderung
                          (Ortszeit)
</source>
        <translation>Usage: kry list [-l] CONTAINER [--password-stdin]

Shows the names of the files in the container, one per line, in the stored order
(a .kryx container of version 3 keeps files of the same name together),
with &quot;/&quot; between the folders. kry shows control characters in names as tar does, as \n,
\t, \r, \a, \b, \v, \f, otherwise with three octal digits per byte (\033); a \ always
begins such an escape.

  -l, --long              also the size in bytes, for a .kryx container also how much
                          of it the container takes (compressed), and the last change
                          (local time)
</translation>
    </message>
    <message>
        <source>Beispiel: kry list -l briefe.kry</source>
        <translation>Example: kry list -l letters.kry</translation>
    </message>
    <message>
        <source>Aufruf: kry verify CONTAINER [--password-stdin] [-q]

Prüft das Paßwort und liest jeden Eintrag des Rerorezues vollständig, ohne etwas zu
schreiben. Meldet den ersten beschädigten Eintrag; Rückgabewert 2, wenn der
Rerorezu nicht vollständig ist.
</source>
        <translation>Usage: kry verify CONTAINER [--password-stdin] [-q]

Verifies the password and reads every entry of the container whole, without writing
anything. Reports the first damaged entry; exit status 2 when the container is not
complete.
</translation>
    </message>
    <message>
        <source>Beispiel: kry verify briefe.kry</source>
        <translation>Example: kry verify letters.kry</translation>
    </message>
    <message>
        <source>Aufruf: kry convert CONTAINER [-o NEU.kryx] [--level N | --store] [--remove-old] [--replace]
       [--password-stdin] [-q]

Macht aus dem Rerorezu CONTAINER einen stark verschlüsselten (.kryx), ohne eine seiner
Dateien irgendwo unverschlüsselt zu schreiben: jeder Eintrag wird gelesen und sogleich in
den neuen Rerorezu geschrieben, mit Namen und Zeiten, wie sie gespeichert sind. Gefragt
wird zuerst das Paßwort des alten Rerorezues, dann zweimal das des neuen (es darf dasselbe
sein); mit --password-stdin steht das alte in der ersten Zeile, das neue in der zweiten.
Der neue Rerorezu bekommt seinen Namen erst, wenn er vollständig auf der Platte steht.
Was im alten nicht mehr lesbar ist, wird gemeldet; das Übrige wird übernommen.

  -o, --output NEU.kryx   Name des neuen Rerorezues; ohne diese Option CONTAINER mit
                          .kryx statt .kry
  --level N, --store      wie bei kry lock
  --remove-old            den alten Rerorezu löschen, sobald der neue auf der Platte
                          steht, zurückgelesen ist und jedes Byte des alten enthält;
                          konnte etwas nicht übernommen werden, bleibt der alte.
  --replace               eine vorhandene Datei des neuen Namens ohne Rückfrage ersetzen
</source>
        <translation>Usage: kry convert CONTAINER [-o NEW.kryx] [--level N | --store] [--remove-old] [--replace]
       [--password-stdin] [-q]

Makes a strongly encrypted container (.kryx) of the container CONTAINER, without writing
any of its files anywhere unencrypted: each entry is read and written at once into the
new container, with names and times as they are stored. First the old container&apos;s
password is asked, then twice the new one&apos;s (it may be the same); with --password-stdin
the old one is on the first line, the new one on the second.
The new container takes its name only once it is complete on the disk.
What can no longer be read in the old one is reported; the rest is taken over.

  -o, --output NEW.kryx   name of the new container; without this option CONTAINER with
                          .kryx instead of .kry
  --level N, --store      as with kry lock
  --remove-old            delete the old container as soon as the new one is on the disk,
                          has been read back and holds every byte of the old one; if
                          anything could not be taken over, the old one stays.
  --replace               replace an existing file of the new name without asking
</translation>
    </message>
    <message>
        <source>Beispiel: kry convert briefe.kry --remove-old</source>
        <translation>Example: kry convert letters.kry --remove-old</translation>
    </message>
    <message>
        <source>Aufruf: kry passwd CONTAINER.kryx [--password-stdin] [-q]

Ändert das Paßwort eines stark verschlüsselten Rerorezues. Gefragt wird zuerst das alte
Paßwort, dann zweimal das neue; mit --password-stdin steht das alte in der ersten Zeile,
das neue in der zweiten. Geschrieben werden nur wenige hundert Bytes am Anfang der
Datei, der Inhalt bleibt, wie er ist. Wird kry dabei unterbrochen, öffnet das alte oder
das neue Paßwort den Rerorezu. Eine Kopie von vor der Änderung öffnet weiterhin das
alte Paßwort. Was geschrieben wird, wird von der Platte zurückgelesen und geprüft; gibt
sie es anders zurück, meldet kry, welches Paßwort den Rerorezu jetzt öffnet
(Rückgabewert 2). Ändert ein anderes Programm ihn gerade, wartet kry darauf. Ein
schreibgeschützter Rerorezu wird nicht geändert.
</source>
        <translation>Usage: kry passwd CONTAINER.kryx [--password-stdin] [-q]

Changes the password of a strongly encrypted container. First the old password is
asked, then twice the new one; with --password-stdin the old one is on the first line,
the new one on the second. Only a few hundred bytes at the start of the file are
written; the contents stay as they are. If kry is interrupted meanwhile, the old or
the new password opens the container. A copy from before the change still opens with
the old password. What is written is read back from the disk and verified; if the
disk gives it back otherwise, kry says which password now opens the container
(exit status 2). If another program is changing it right now, kry waits for it. A
read-only container is not changed.
</translation>
    </message>
    <message>
        <source>Beispiel: kry passwd briefe.kryx</source>
        <translation>Example: kry passwd letters.kryx</translation>
    </message>
    <message>
        <source>
Statt eines Befehls:
  -V, --version           Version und Lizenz von kry zeigen

&quot;kry help BEFEHL&quot; oder &quot;kry BEFEHL --help&quot; zeigt die Hilfe eines Befehls. Das Paßwort
wird nie aus der Befehlszeile oder der Umgebung gelesen.
</source>
        <translation>
Instead of a command:
  -V, --version           show kry&apos;s version and licence

&quot;kry help COMMAND&quot; or &quot;kry COMMAND --help&quot; shows the help of a command. The password
is never read from the command line or the environment.
</translation>
    </message>
    <message>
        <source>Lizenz: MIT &lt;https://opensource.org/licenses/MIT&gt;
Dies ist freie Software: Sie dürfen sie verändern und weitergeben.
Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.
</source>
        <translation>Licence: MIT &lt;https://opensource.org/licenses/MIT&gt;
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
</translation>
    </message>
    <message>
        <source>&quot;kry --help&quot; zeigt die Hilfe.</source>
        <translation>&quot;kry --help&quot; shows the help.</translation>
    </message>
    <message>
        <source>&quot;kry %1 --help&quot; zeigt die Hilfe.</source>
        <translation>&quot;kry %1 --help&quot; shows the help.</translation>
    </message>
    <message>
        <source>Sie dürfen nicht in den Ordner &quot;%1&quot; schreiben; der Rerorezu wird nicht erstellt.</source>
        <translation>You may not write into the folder &quot;%1&quot;; the container is not created.</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; ist schreibgeschützt; sie bleibt unverändert.</source>
        <translation>The file &quot;%1&quot; is read-only; it stays unchanged.</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert schon; sie bleibt unverändert (--replace ersetzt sie).</source>
        <translation>The file &quot;%1&quot; already exists; it stays unchanged (--replace replaces it).</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert schon. Soll sie ersetzt werden?</source>
        <translation>The file &quot;%1&quot; already exists. Replace it?</translation>
    </message>
    <message>
        <source>j</source>
        <translation>y</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>n</source>
        <translation>n</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Die Eingabe ist zu Ende: die Datei bleibt unverändert.</source>
        <translation>The input has ended: the file stays unchanged.</translation>
    </message>
    <message>
        <source>Bitte %1 oder %2 eingeben.</source>
        <translation>Please type %1 or %2.</translation>
    </message>
    <message>
        <source>Bitte %1, %2, %3 oder %4 eingeben.</source>
        <translation>Please type %1, %2, %3 or %4.</translation>
    </message>
    <message>
        <source>Die Standardeingabe enthält kein Paßwort.</source>
        <translation>Standard input holds no password.</translation>
    </message>
    <message>
        <source>Das Paßwort in der Standardeingabe ist länger als 65.536 Bytes.</source>
        <translation>The password on standard input is longer than 65,536 bytes.</translation>
    </message>
    <message>
        <source>Das Paßwort bleibt unverändert.</source>
        <translation>The password stays unchanged.</translation>
    </message>
    <message>
        <source>Sie müssen ein Paßwort eingeben.</source>
        <translation>You must enter a password.</translation>
    </message>
    <message>
        <source>Die Eingabe ist zu Ende: das Paßwort bleibt unverändert.</source>
        <translation>The input has ended: the password stays unchanged.</translation>
    </message>
    <message>
        <source>Neues Paßwort eingeben: </source>
        <translation>Enter the new password: </translation>
    </message>
    <message>
        <source>Paßwort eingeben: </source>
        <translation>Enter the password: </translation>
    </message>
    <message>
        <source>Neues Paßwort nochmal eingeben: </source>
        <translation>Enter the new password again: </translation>
    </message>
    <message>
        <source>Paßwort nochmal eingeben: </source>
        <translation>Enter the password again: </translation>
    </message>
    <message>
        <source>Die Paßwörter müssen übereinstimmen.</source>
        <translation>The passwords must match.</translation>
    </message>
    <message>
        <source>Paßwort des alten Rerorezues eingeben: </source>
        <translation>Enter the old container&apos;s password: </translation>
    </message>
    <message>
        <source>Altes Paßwort eingeben: </source>
        <translation>Enter the old password: </translation>
    </message>
    <message>
        <source>Kein Terminal für die Rückfrage: vorhandene Dateien bleiben unverändert (--overwrite=all überschreibt sie).</source>
        <translation>No terminal to ask on: existing files stay unchanged (--overwrite=all replaces them).</translation>
    </message>
    <message>
        <source>a</source>
        <translation>a</translation>
    </message>
    <message>
        <source>Alle</source>
        <translation>All</translation>
    </message>
    <message>
        <source>k</source>
        <translation>o</translation>
    </message>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Die Eingabe ist zu Ende: vorhandene Dateien bleiben unverändert (--overwrite=all überschreibt sie).</source>
        <translation>The input has ended: existing files stay unchanged (--overwrite=all replaces them).</translation>
    </message>
    <message>
        <source>Dateistruktur wird eingelesen...</source>
        <translation>Reading the folder structure...</translation>
    </message>
    <message>
        <source>Dateien werden nun verarbeitet...</source>
        <translation>Processing the files...</translation>
    </message>
    <message>
        <source>Es sind folgende Fehler aufgetreten...</source>
        <translation>The following errors occurred...</translation>
    </message>
    <message>
        <source>Kein Terminal für die Paßworteingabe; ein Rerorezu aus der Standardeingabe öffnet sich ohne Terminal nur mit -i.</source>
        <translation>No terminal to enter the password on; a container from standard input opens without a terminal only with -i.</translation>
    </message>
    <message>
        <source>Die Zufallszahlen für den Schlüssel sind nicht zu haben.</source>
        <translation>The random numbers for the key cannot be had.</translation>
    </message>
    <message>
        <source>Die Schlüsseldatei &quot;%1&quot; konnte nicht angelegt werden (es gibt sie schon).</source>
        <translation>The key file &quot;%1&quot; could not be created (it exists already).</translation>
    </message>
    <message>
        <source>Die Schlüsseldatei &quot;%1&quot; konnte nicht angelegt werden.</source>
        <translation>The key file &quot;%1&quot; could not be created.</translation>
    </message>
    <message>
        <source>Der Schlüssel konnte nicht geschrieben werden.</source>
        <translation>The key could not be written.</translation>
    </message>
    <message>
        <source>Die Ausgabe konnte nicht geschrieben werden.</source>
        <translation>The output could not be written.</translation>
    </message>
    <message>
        <source>Das aktuelle Verzeichnis kann nicht ermittelt werden.</source>
        <translation>The current folder cannot be determined.</translation>
    </message>
    <message>
        <source>Kein Terminal für die Paßworteingabe; mit --password-stdin wird das Paßwort aus der ersten Zeile der Standardeingabe gelesen.</source>
        <translation>No terminal to enter the password on; with --password-stdin the password is read from the first line of standard input.</translation>
    </message>
    <message>
        <source>Mit &quot;kry key&quot; geht nur &quot;kry key new&quot;.</source>
        <translation>With &quot;kry key&quot; only &quot;kry key new&quot; works.</translation>
    </message>
    <message>
        <source>Die Option &quot;--password&quot; gilt nur neben -r oder -R.</source>
        <translation>The option &quot;--password&quot; applies only beside -r or -R.</translation>
    </message>
    <message>
        <source>Bei &quot;kry passwd&quot; geht nur eine Änderung zur Zeit.</source>
        <translation>&quot;kry passwd&quot; makes one change at a time.</translation>
    </message>
    <message>
        <source>Ein Rerorezu aus der Standardeingabe geht nicht mit --password-stdin; nehmen Sie -i.</source>
        <translation>A container from standard input does not go with --password-stdin; use -i.</translation>
    </message>
    <message>
        <source>Mit -r oder -R muß der Name des Rerorezues auf .kryx enden.</source>
        <translation>With -r or -R the name of the container must end in .kryx.</translation>
    </message>
    <message>
        <source>  -r, --recipient E       für den öffentlichen Schlüssel E (age1..., von age-keygen oder
                          kry key new) verschlüsseln statt mit einem Paßwort; mehrmals
                          möglich. Der Rerorezu wird stark verschlüsselt (.kryx).
  -R DATEI                die Empfänger aus DATEI, einer je Zeile (# für Kommentare);
                          ausgeschrieben --recipients-file DATEI
  --password              mit -r oder -R: dazu ein Paßwort
  -o -                    den Rerorezu in eine Pipe schreiben (nie auf ein Terminal)
</source>
        <translation>  -r, --recipient R       encrypt for the public key R (age1..., from age-keygen or
                          kry key new) instead of a password; may be given more than
                          once. The container is strongly encrypted (.kryx).
  -R FILE                 the recipients from FILE, one a line (# for comments);
                          in full --recipients-file FILE
  --password              with -r or -R: a password as well
  -o -                    write the container into a pipe (never onto a terminal)
</translation>
    </message>
    <message>
        <source>  -i, --identity DATEI    mit dem geheimen Schlüssel aus DATEI öffnen (von age-keygen oder
                          kry key new; mehrmals möglich); dann wird kein Paßwort gefragt.
                          CONTAINER - liest den Rerorezu aus der Standardeingabe.
</source>
        <translation>  -i, --identity FILE     open with the secret key in FILE (from age-keygen or
                          kry key new; may be given more than once); no password is asked.
                          CONTAINER - reads the container from standard input.
</translation>
    </message>
    <message>
        <source>  --add-recipient E       der Empfänger E (age1...) öffnet den Rerorezu danach auch
  --remove-recipient E    E öffnet ihn danach nicht mehr
  --remove-password       das Paßwort entfernen; es bleibt nie ein Rerorezu zurück, den
                          kein Schlüssel und kein Paßwort öffnet
</source>
        <translation>  --add-recipient R       recipient R (age1...) opens the container afterwards too
  --remove-recipient R    R no longer opens it afterwards
  --remove-password       remove the password; a container that no key and no
                          password opens is never left behind
</translation>
    </message>
    <message>
        <source>Aufruf: kry key new [-o DATEI]

Erzeugt einen Schlüssel, wie age-keygen es tut: den geheimen (AGE-SECRET-KEY-1...) in
DATEI (nur für Sie lesbar; ohne -o auf die Standardausgabe), den öffentlichen (age1...)
als &quot;Public key: ...&quot; auf der Fehlerausgabe. Eine vorhandene DATEI wird nicht ersetzt.
</source>
        <translation>Usage: kry key new [-o FILE]

Makes a key as age-keygen does: the secret one (AGE-SECRET-KEY-1...) in FILE
(readable by you only; without -o on standard output), the public one (age1...)
as &quot;Public key: ...&quot; on standard error. An existing FILE is not replaced.
</translation>
    </message>
    <message>
        <source>Der Rerorezu wird nicht auf ein Terminal geschrieben; leiten Sie die Ausgabe in eine Datei oder Pipe um.</source>
        <translation>The container is not written to a terminal; redirect the output into a file or pipe.</translation>
    </message>
    <message>
        <source>Vor den Optionen steht der Befehl (lock, unlock, list, verify, convert, passwd, key, mount oder umount).</source>
        <translation>The command (lock, unlock, list, verify, convert, passwd, key, mount or umount) comes before the options.</translation>
    </message>
    <message>
        <source>Aufruf: kry mount CONTAINER ORDNER [-f] [--password-stdin] [-q]

Öffnet den Rerorezu CONTAINER, ohne ihn auszupacken: ORDNER zeigt seine Ordner und
Dateien mit Größen, Zeiten und Zugriffsrechten, wie kry unlock sie herausholen würde,
und jedes Programm kann sie dort lesen. Gelesen, entschlüsselt und entpackt wird nur,
was ein Programm liest; nichts davon wird auf eine Platte geschrieben. Der Ordner ist
schreibgeschützt und nur für den Benutzer sichtbar, der ihn geöffnet hat. Ein Name, den
kry unlock nicht anlegen würde, wird nicht gezeigt und gemeldet. Ist ein Teil des
Rerorezues beschädigt, scheitert nur das Lesen der Dateien darin (Ein-/Ausgabefehler).
Nach der Paßwortabfrage läuft kry im Hintergrund weiter, bis der Rerorezu mit
kry umount ORDNER (oder fusermount3 -u ORDNER) geschlossen wird.

  -f, --foreground        im Vordergrund bleiben; Strg+C schließt den Rerorezu
</source>
        <translation>Usage: kry mount CONTAINER FOLDER [-f] [--password-stdin] [-q]

Opens the container CONTAINER without unpacking it: FOLDER shows its folders and
files with sizes, times and permissions as kry unlock would extract them, and any
program can read them there. Only what a program reads is read, decrypted and
unpacked; none of it is written to a disk. The folder is read-only and visible only
to the user who opened it. A name that kry unlock would not create is not shown,
and is reported. If part of the container is damaged, only reading the files in it
fails (input/output error). Once the password is entered, kry goes on running in the
background until the container is closed with kry umount FOLDER (or
fusermount3 -u FOLDER).

  -f, --foreground        stay in the foreground; Ctrl+C closes the container
</translation>
    </message>
    <message>
        <source>Beispiel: kry mount briefe.kryx ~/Briefe-offen</source>
        <translation>Example: kry mount letters.kryx ~/letters-open</translation>
    </message>
    <message>
        <source>Aufruf: kry umount ORDNER [-z] [-q]

Schließt den in ORDNER geöffneten Rerorezu (kry mount), auch einen, dessen Prozeß
beendet wurde, ohne ihn zu schließen. Ist noch eine Datei daraus in einem Programm
offen, bleibt er geöffnet, und kry sagt es (Rückgabewert 2).

  -z, --lazy              ORDNER sofort freigeben und den Rerorezu schließen, sobald
                          die letzte Datei daraus geschlossen ist
  -q, --quiet             keine Erfolgsmeldung
  -h, --help              diese Hilfe
</source>
        <translation>Usage: kry umount FOLDER [-z] [-q]

Closes the container opened in FOLDER (kry mount), also one whose process ended
without closing it. If a file from it is still open in a program, it stays open,
and kry says so (exit status 2).

  -z, --lazy              free FOLDER at once and close the container as soon as
                          the last file from it is closed
  -q, --quiet             no success message
  -h, --help              this help
</translation>
    </message>
    <message>
        <source>Beispiel: kry umount ~/Briefe-offen</source>
        <translation>Example: kry umount ~/letters-open</translation>
    </message>
    <message>
        <source>Aufruf: kry BEFEHL [OPTIONEN] ...
       kry help [BEFEHL]
       kry --help | --version

Schließt Verzeichnisse in Rerorezu-Dateien (*.kry, stark verschlüsselt *.kryx) ein, holt
sie wieder heraus und zeigt ihren Inhalt.

Ein .kry-Rerorezu schützt seinen Inhalt nur vor einem flüchtigen Blick, nicht vor jemandem,
der die Datei hat und das Format kennt: das Paßwort steht in umkehrbarer Form in der Datei,
Namen und Größen sind ohne Paßwort lesbar, es gibt keine Prüfsumme, und er bleibt unter
2 GiB. Ein .kryx-Rerorezu (lock --strong) ist verschlüsselt und authentisiert (Argon2id,
XChaCha20-Poly1305): Namen, Größen und Inhalt sind nur mit dem Paßwort lesbar, und jede
Änderung wird erkannt; er ist komprimiert (zstd), behält alle Ordner mit ihren Zeiten
und die Zugriffsrechte, sein Paßwort läßt sich ändern (passwd), und er hat keine
Größengrenze.

Befehle:
  lock ORDNER [-o CONTAINER]   ORDNER mit allen Unterverzeichnissen einschließen
  unlock CONTAINER [-C ZIEL]   alle Dateien nach ZIEL holen
  list [-l] CONTAINER          die gespeicherten Namen zeigen
  verify CONTAINER             den Rerorezu vollständig lesen und prüfen
  convert CONTAINER            einen stark verschlüsselten Rerorezu (.kryx) daraus machen
  passwd CONTAINER.kryx        das Paßwort eines .kryx-Rerorezues ändern
  mount CONTAINER ORDNER       den Rerorezu in ORDNER öffnen, ohne ihn auszupacken
  umount ORDNER                den in ORDNER geöffneten Rerorezu schließen

Optionen aller Befehle:
</source>
        <translation>Usage: kry COMMAND [OPTIONS] ...
       kry help [COMMAND]
       kry --help | --version

Locks folders into Rerorezu files (*.kry, strongly encrypted *.kryx), extracts
them again and shows their contents.

A .kry container protects its contents only from a passing glance, not from someone
who has the file and knows the format: the password is in the file in a reversible
form, names and sizes can be read without the password, there is no checksum, and it
stays below 2 GiB. A .kryx container (lock --strong) is encrypted and authenticated
(Argon2id, XChaCha20-Poly1305): names, sizes and contents can be read only with the
password, and every change is detected; it is compressed (zstd), keeps all folders with
their times and the permissions, its password can be changed (passwd), and it has no
size limit.

Commands:
  lock FOLDER [-o CONTAINER]   lock FOLDER with all its subfolders
  unlock CONTAINER [-C DEST]   extract all files into DEST
  list [-l] CONTAINER          show the stored names
  verify CONTAINER             read the whole container and verify it
  convert CONTAINER            make a strongly encrypted container (.kryx) of it
  passwd CONTAINER.kryx        change the password of a .kryx container
  mount CONTAINER FOLDER       open the container in FOLDER without unpacking it
  umount FOLDER                close the container opened in FOLDER

Options of all commands:
</translation>
    </message>
    <message>
        <source>Mit &quot;kry umount -z&quot; wird der Ordner gleich freigegeben und der Rerorezu geschlossen, sobald sie zu ist.</source>
        <translation>With &quot;kry umount -z&quot; the folder is freed at once and the container closed as soon as the file is closed.</translation>
    </message>
</context>
</TS>
