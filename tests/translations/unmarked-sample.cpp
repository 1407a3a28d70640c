// "Ein Kommentar ist kein Text, den jemand sieht"
const char* a = rz::translate("operations", "Die Datei ist da.");
const char* b = tr("Ordner " "wählen");
const char* c = "Die Datei fehlt.";
const char* d = "file name";
const char* e = "Paßwort.txt";  // German on purpose: a file name
const char* f = Fill(translate("kry", "Der %1"), {"und weiter"});
