// The page's own texts, in one place: German as designed, English from translations/web_en.ts,
// which the page's build puts before this as rzEnglish (build-page.mjs). lupdate reads the
// qsTranslate calls here, each with plain string literals; its parser knows no async function, so
// the texts live apart from page.js, which has them.

// The page speaks German where the browser's first preferred language is German, English otherwise;
// the operations in the worker speak the same.
const rzFirstLanguage = (navigator.languages && navigator.languages[0]) || navigator.language || '';
const rzLanguage = /^de([-_]|$)/i.test(rzFirstLanguage) ? 'de' : 'en';
// Numbers and times as the language writes them: an English-speaking browser's own variant.
const rzLocale = rzLanguage === 'de' ? 'de-DE' : /^en([-_]|$)/i.test(rzFirstLanguage) ? rzFirstLanguage : 'en';

// The text in the page's language (the page has one context, "web").
function qsTranslate(context, german) {
  if (rzLanguage === 'de') return german;
  return Object.prototype.hasOwnProperty.call(rzEnglish, german) ? rzEnglish[german] : german;
}

// text with %1 ... %9 replaced by the arguments, in one pass.
function rzFill(text, ...args) {
  return text.replace(/%([1-9])/g, (whole, n) => (Number(n) <= args.length ? String(args[n - 1]) : whole));
}

const rzTexts = {
  // The texts of page.html's elements, by id: [id, text] or [id, text, attribute]. A %1 in a text
  // stands for the element's link, which stays.
  elements: [
    ['intro', qsTranslate('web', 'Verschlüsselt und entschlüsselt hier im Browser. Keine Datei und kein Paßwort verläßt diesen Rechner.')],
    ['framed-note', qsTranslate('web', 'Rerorezu arbeitet nicht im Rahmen einer anderen Seite. Öffnen Sie es für sich allein.')],
    ['saved-note', qsTranslate('web', 'Diese gespeicherte Seite kann nicht arbeiten: Ihr fehlen Teile, die nur mit der Website kommen. Zum Speichern gibt es die Seite als eine einzige Datei, die auch ohne Netz arbeitet: %1.')],
    ['open-title', qsTranslate('web', 'Entschlüsseln')],
    ['container-label', qsTranslate('web', 'Rerorezu (*.kry, *.kryx):')],
    ['drop-container', qsTranslate('web', 'Rerorezu hierher ziehen')],
    ['unlock', qsTranslate('web', 'Entschlüsseln...')],
    ['list', qsTranslate('web', 'Inhalt anschauen...')],
    ['verify', qsTranslate('web', 'Prüfen...')],
    ['lock-title', qsTranslate('web', 'Verschlüsseln')],
    ['folder-label', qsTranslate('web', 'Verzeichnis:')],
    ['drop-folder', qsTranslate('web', 'Verzeichnis hierher ziehen')],
    ['folder-note', qsTranslate('web', 'Leere Verzeichnisse darin gibt der Browser aus dieser Auswahl nicht weiter: Sie fehlen im Rerorezu. Hierher gezogen, kommen sie mit.')],
    ['lock-go', qsTranslate('web', 'Verschlüsseln...')],
    ['box-ok', qsTranslate('web', 'OK')],
    ['box-yes', qsTranslate('web', 'Ja')],
    ['box-no', qsTranslate('web', 'Nein')],
    ['name-title', qsTranslate('web', 'Rerorezu anlegen')],
    ['name-label', qsTranslate('web', 'Dateiname:')],
    ['name-ok', qsTranslate('web', 'OK')],
    ['name-cancel', qsTranslate('web', 'Abbrechen')],
    ['password-title', qsTranslate('web', 'Zugriffsberechtigung')],
    ['password-1-label', qsTranslate('web', 'Paßwort eingeben:')],
    ['password-key', qsTranslate('web', 'Schlüsseldatei...')],
    ['password-key', qsTranslate('web', 'Öffnet den Rerorezu mit Ihrem geheimen Schlüssel (AGE-SECRET-KEY-1...) aus einer Datei statt mit dem Paßwort.'), 'title'],
    ['password-2-label', qsTranslate('web', 'Paßwort nochmal eingeben:')],
    ['password-ok', qsTranslate('web', 'OK')],
    ['password-cancel', qsTranslate('web', 'Abbrechen')],
    ['destination-title', qsTranslate('web', 'Dateien entschlüsseln...')],
    ['destination-text', qsTranslate('web', 'Wohin sollen die Dateien?')],
    ['destination-folder', qsTranslate('web', 'Verzeichnis auswählen...')],
    ['destination-download', qsTranslate('web', 'Herunterladen')],
    ['destination-cancel', qsTranslate('web', 'Abbrechen')],
    ['overwrite-title', qsTranslate('web', 'Datei überschreiben?')],
    ['overwrite-yes', qsTranslate('web', 'Ja')],
    ['overwrite-no', qsTranslate('web', 'Nein')],
    ['overwrite-all', qsTranslate('web', 'Alle')],
    ['overwrite-none', qsTranslate('web', 'Keine')],
    ['errors-title', qsTranslate('web', 'Es sind folgende Fehler aufgetreten...')],
    ['errors-ok', qsTranslate('web', 'OK')],
    ['names-title', qsTranslate('web', 'Inhalt des Rerorezues')],
    ['names-all', qsTranslate('web', 'Alle auswählen'), 'aria-label'],
    ['names-head-name', qsTranslate('web', 'Name')],
    ['names-head-size', qsTranslate('web', 'Größe')],
    ['names-head-time', qsTranslate('web', 'Geändert')],
    ['names-keys', qsTranslate('web', 'Pfeiltasten wählen eine Zeile, die Leertaste kreuzt sie an.')],
    ['names-extract', qsTranslate('web', 'Auswahl entschlüsseln...')],
    ['names-all-extract', qsTranslate('web', 'Alle entschlüsseln...')],
    ['names-convert', qsTranslate('web', 'In starken Rerorezu umwandeln...')],
    ['names-password', qsTranslate('web', 'Paßwort ändern...')],
    ['names-password', qsTranslate('web', 'Gibt dem Rerorezu ein neues Paßwort; nur der Schlüssel wird neu geschrieben, die Dateien bleiben, wie sie sind.'), 'title'],
    ['names-close', qsTranslate('web', 'Schließen')],
    ['names-password-note', qsTranslate('web', 'Ein neues Paßwort schreibt der Browser in eine Kopie des Rerorezues, die erst ganz geschrieben an dessen Stelle tritt: Der Rerorezu öffnet sich in jedem Augenblick mit dem alten oder dem neuen Paßwort. Die Kopie braucht auf dem Datenträger so viel Platz wie der Rerorezu selbst.')],
    ['progress-title', qsTranslate('web', 'Dateien werden nun verarbeitet...')],
    ['notice-text', qsTranslate('web', 'Dateistruktur wird eingelesen...')],
  ],
  passwordNew: qsTranslate('web', 'Paßwort festlegen'),
  passwordAsked: qsTranslate('web', 'Zugriffsberechtigung'),
  passwordEmpty: qsTranslate('web', 'Sie müssen ein Paßwort eingeben.'),
  passwordsDiffer: qsTranslate('web', 'Die Paßwörter müssen übereinstimmen.'),
  // What a file picker calls the files it offers.
  fileType: qsTranslate('web', 'Rerorezu'),
  // %1: the names, each quoted, between commas.
  downloaded: qsTranslate('web', 'Heruntergeladen: %1'),
  quoted: qsTranslate('web', '„%1“'),
  // %1: what the browser says of the error.
  brokeOff: qsTranslate('web', 'Der Vorgang wurde unerwartet abgebrochen: %1'),
};
