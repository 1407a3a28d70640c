// The dialogs: the new-password checks, the keys of every dialog, focus and placement between
// showings, the message boxes and the general error display.
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

#include "ModalDriver.h"
#include "operations/LockerUi.h"
#include "ui/AboutBoxUnit.h"
#include "ui/Application.h"
#include "ui/CodeInUnit.h"
#include "ui/Controls.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;
using rz::testing::ButtonWithText;
using rz::testing::ModalDriver;
using rz::testing::UrlCatcher;

// The test class runs each private slot as one test. A slot ending in _data fills a table of rows,
// and the slot of the same name runs once per row, reading each column with QFETCH.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    // PrepareApplication runs once, before the first test, so every dialog below is built in the
    // same prepared application.
    void initTestCase() { PrepareApplication(); }

    void newPasswordIsRefusedUntilBothEntriesAgreeAndAreNotEmpty_data();
    void newPasswordIsRefusedUntilBothEntriesAgreeAndAreNotEmpty();
    void newPasswordDialogEscapeCancels();
    void passwordDialogReturnIsOkAndEscapeIsCancel();
    void passwordDialogTakesAKeyFileInsteadWhereOffered();
    void overwriteDialogKeys_data();
    void overwriteDialogKeys();
    void overwriteDialogReturnsToTheButtonFocusedAtClosing();
    void newPasswordDialogStartsInTheFirstFieldOnEveryShowing();
    void overwriteQuestionKeepsTheFileNameAndTheQuestionInSight_data();
    void overwriteQuestionKeepsTheFileNameAndTheQuestionInSight();
    void contentListShowsAFileManagersOrderAndAFolderPicksWhatIsBelowIt();
    void contentListFilterNarrowsTheRowsAndTakesOutWhatIsShownAndPicked();
    void contentListMakesEachKindOfIconOnceNotOncePerRow();
    void contentListIsResizableAndShowsManyRowsAtFirst();
    void contentListTakesNoEntryWhoseRowsItCannotHold();
    void listDialogsCloseWithReturnButNotWithEscape();
    void aboutBoxShowsTheYearAndOpensTheWebAddressFromItsFocusedLink();
    void dialogsArePlacedOnTheirFirstShowingOnly();
    void messageBoxesKeepAPathOnOneLine();
    void messageBoxesMapFlagsToIconAndButtons_data();
    void messageBoxesMapFlagsToIconAndButtons();
    void generalErrorTextGetsAFullStopAfterCharactersSortingAfterIt_data();
    void generalErrorTextGetsAFullStopAfterCharactersSortingAfterIt();
    void generalErrorDisplayUsesTheApplicationTitle();
    void messageBoxesAreWideEnoughForTheirCaption_data();
    void messageBoxesAreWideEnoughForTheirCaption();
    void labelsDrawTheirShadowUpAndLeft();
};

// Three of the four rows get the mismatch message, letter case included, so "Geheim" and "geheim"
// do not agree. Only the row where both entries are empty gets the message about no password at
// all.
void DialogsTest::newPasswordIsRefusedUntilBothEntriesAgreeAndAreNotEmpty_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("caption");  // of the message that refuses them
    QTest::addColumn<QString>("text");
    const QString mismatch = "Paßwörter verschieden";
    const QString mismatchText = "Die Paßwörter müssen übereinstimmen.";
    QTest::newRow("letter case differs") << "Geheim" << "geheim" << mismatch << mismatchText;
    QTest::newRow("first empty") << "" << "geheim" << mismatch << mismatchText;
    QTest::newRow("second empty") << "geheim" << "" << mismatch << mismatchText;
    QTest::newRow("both empty") << "" << "" << "Kein Paßwort eingegeben" << "Sie müssen ein Paßwort eingeben.";
}

// The driver's expectations run in the order they were given, each as a modal window appears
// inside showModal. The Return in the second field raises the refusal. After OK the form must
// still be open, then the matching pair is taken.
void DialogsTest::newPasswordIsRefusedUntilBothEntriesAgreeAndAreNotEmpty() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, caption);
    QFETCH(QString, text);

    TCodeInForm form;
    ModalDriver driver;
    driver.expect<TCodeInForm>("entries", [&](TCodeInForm* f) {
        f->CodeEdit1->setText(first);
        f->CodeEdit2->setText(second);
        // The focus is put in the second field first, so the later check shows the refusal gives
        // the focus back to where it was, not to the first field.
        f->CodeEdit2->setFocus();
        QTest::keyClick(f->CodeEdit2, Qt::Key_Return);
    });
    // The box must be critical and have a single button, so OK is the only way to dismiss the
    // refusal.
    driver.expectMessage(caption, [](QMessageBox* box) {
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->buttons().size(), 1);
        ButtonWithText(box, "OK")->click();
    });
    // Still open, the entries and the focus as they were; then the matching entries are taken.
    driver.expect<TCodeInForm>("still open", [&](TCodeInForm* f) {
        QCOMPARE(f->CodeEdit1->text(), first);
        QCOMPARE(f->CodeEdit2->text(), second);
        QCOMPARE(f->focusWidget(), f->CodeEdit2);
        f->CodeEdit1->setText("richtig");
        f->CodeEdit2->setText("richtig");
        // This Return is sent from the first field, so the form takes the entries from either
        // field once they match.
        QTest::keyClick(f->CodeEdit1, Qt::Key_Return);
    });
    // pending() at zero shows all three expectations ran. seen holds one entry, "caption: text",
    // so the refusal came once and the matching entries raised no message.
    QCOMPARE(form.showModal(), rz::kResultOk);
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(driver.seen, QStringList{caption + ": " + text});
}

// Escape cancels even when both entries already match, and the first showing puts the focus in the
// first field.
void DialogsTest::newPasswordDialogEscapeCancels() {
    TCodeInForm form;
    ModalDriver driver;
    driver.expect<TCodeInForm>("escape", [](TCodeInForm* f) {
        QCOMPARE(f->focusWidget(), f->CodeEdit1);
        f->CodeEdit1->setText("a");
        f->CodeEdit2->setText("a");
        QTest::keyClick(f->CodeEdit1, Qt::Key_Escape);
    });
    QCOMPARE(form.showModal(), rz::kResultCancel);
}

// One form is shown three times, and its text stays after it closes, which is why the entry is
// read after showModal returns.
void DialogsTest::passwordDialogReturnIsOkAndEscapeIsCancel() {
    TDecodePassForm form;
    ModalDriver driver;
    driver.expect<TDecodePassForm>("return", [](TDecodePassForm* f) {
        QCOMPARE(f->focusWidget(), f->CodeEdit);
        QCOMPARE(f->CodeEdit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(f->CodeEdit, "abc");
        QTest::keyClick(f->CodeEdit, Qt::Key_Return);
    });
    QCOMPARE(form.showModal(), rz::kResultOk);
    QCOMPARE(form.CodeEdit->text(), QString("abc"));
    // An empty password is the operation's to refuse, not the dialog's.
    form.CodeEdit->clear();
    driver.expect<TDecodePassForm>("empty", [](TDecodePassForm* f) { QTest::keyClick(f->CodeEdit, Qt::Key_Return); });
    QCOMPARE(form.showModal(), rz::kResultOk);
    driver.expect<TDecodePassForm>("escape", [](TDecodePassForm* f) { QTest::keyClick(f->CodeEdit, Qt::Key_Escape); });
    QCOMPARE(form.showModal(), rz::kResultCancel);
}

// The key file button is hidden until offerKeyFile(true). A pick closes the form with OK, drops
// the typed password and hands out the path once through takeKeyFile.
void DialogsTest::passwordDialogTakesAKeyFileInsteadWhereOffered() {
    TDecodePassForm form;
    QVERIFY(!form.KeyFileBtn->isVisibleTo(&form));
    form.offerKeyFile(true);
    QVERIFY(form.KeyFileBtn->isVisibleTo(&form));
    // Only a file that is there can be picked; what it holds is the operation's to read.
    QTemporaryDir folder;
    const QString keyFile = folder.filePath("ich.txt");
    // Opening the file for writing creates it empty, so the path names a file that exists when the
    // file dialog checks it.
    QFile(keyFile).open(QIODevice::WriteOnly);
    ModalDriver driver;
    // Picked: the dialog closes with OK, the password typed before is gone and the file is named.
    driver.expect<TDecodePassForm>("key file button", [](TDecodePassForm* f) {
        QTest::keyClicks(f->CodeEdit, "abc");
        f->KeyFileBtn->click();
    });
    driver.expect<QFileDialog>("key file picked", [&](QFileDialog* d) {
        // Typed as a user types a path into the dialog's name field.
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(keyFile);
        // The cast reaches accept through QDialog's public declaration. Because accept is virtual,
        // the file dialog's own accept still runs and takes the typed name.
        static_cast<QDialog*>(d)->accept();
    });
    QCOMPARE(form.showModal(), rz::kResultOk);
    // pendingNames lists the expectations that never ran, so a failure tells which window did not
    // appear.
    QVERIFY2(driver.pending() == 0, qPrintable(driver.pendingNames()));
    QCOMPARE(form.CodeEdit->text(), QString());
    QCOMPARE(form.takeKeyFile(), keyFile);
    // takeKeyFile empties what it hands out: the second call finds nothing.
    QCOMPARE(form.takeKeyFile(), QString());
    // Not picked: back to the password, which Escape cancels with no key file.
    driver.expect<TDecodePassForm>("key file button", [](TDecodePassForm* f) { f->KeyFileBtn->click(); });
    // Rejecting the file dialog returns to the password form, which stays open, so a third
    // expectation is needed to close it.
    driver.expect<QFileDialog>("no key file", [](QFileDialog* d) { d->reject(); });
    driver.expect<TDecodePassForm>("escape", [](TDecodePassForm* f) { QTest::keyClick(f->CodeEdit, Qt::Key_Escape); });
    QCOMPARE(form.showModal(), rz::kResultCancel);
    QCOMPARE(form.takeKeyFile(), QString());
    form.offerKeyFile(false);
    QVERIFY(!form.KeyFileBtn->isVisibleTo(&form));
    // Once the button is hidden again, the form is back at its designed size of 275 by 119.
    QCOMPARE(form.size(), QSize(275, 119));
}

// key holds a Qt key code, and 0 stands for the window's close box rather than a key. Escape
// answers No, while only K answers None.
void DialogsTest::overwriteDialogKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Return on the first showing: Ja") << int(Qt::Key_Return) << rz::kResultYes;
    QTest::newRow("Escape: Nein, not Keine") << int(Qt::Key_Escape) << rz::kResultNo;
    QTest::newRow("J") << int(Qt::Key_J) << rz::kResultYes;
    QTest::newRow("N") << int(Qt::Key_N) << rz::kResultNo;
    QTest::newRow("A") << int(Qt::Key_A) << rz::kResultAll;
    QTest::newRow("K") << int(Qt::Key_K) << rz::kResultNone;
    QTest::newRow("close box") << 0 << rz::kResultCancel;
}

// Every row starts with the focus on BitBtn1, and the key goes to the focused button. So the
// letters J, N, A and K work from a button, and Return presses Ja.
void DialogsTest::overwriteDialogKeys() {
    QFETCH(int, key);
    QFETCH(int, result);
    TOverrideForm form;
    ModalDriver driver;
    driver.expect<TOverrideForm>("answer", [key](TOverrideForm* f) {
        QCOMPARE(f->focusWidget(), f->BitBtn1);
        // Closing through the close box gives kResultCancel, an answer none of the four buttons
        // give.
        if (key == 0)
            f->close();
        else
            QTest::keyClick(f->focusWidget(), Qt::Key(key));
    });
    QCOMPARE(form.showModal(), result);
}

// The four x comparisons fix the on-screen order. The focus test then shows that the form is shown
// again with the button that had the focus when it closed.
void DialogsTest::overwriteDialogReturnsToTheButtonFocusedAtClosing() {
    TOverrideForm form;
    // Seen from the left the row reads Ja, Alle, Keine, Nein.
    QVERIFY(form.BitBtn1->x() < form.BitBtn3->x());
    QVERIFY(form.BitBtn3->x() < form.BitBtn4->x());
    QVERIFY(form.BitBtn4->x() < form.BitBtn2->x());
    ModalDriver driver;
    driver.expect<TOverrideForm>("tab to Alle", [](TOverrideForm* f) {
        // Two Tabs from Ja land on Alle.
        QTest::keyClick(f->BitBtn1, Qt::Key_Tab);
        QTest::keyClick(f->BitBtn2, Qt::Key_Tab);
        QCOMPARE(f->focusWidget(), f->BitBtn3);
        QTest::keyClick(f->BitBtn3, Qt::Key_Return);
    });
    QCOMPARE(form.showModal(), rz::kResultAll);
    // On the second showing the focus is still on Alle, not back on Ja, so a plain Return answers
    // All again.
    driver.expect<TOverrideForm>("Return again", [](TOverrideForm* f) {
        QCOMPARE(f->focusWidget(), f->BitBtn3);
        QTest::keyClick(f->focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(form.showModal(), rz::kResultAll);
}

// The same form is shown three times. Each time the check is only that typing starts in the first
// field.
void DialogsTest::newPasswordDialogStartsInTheFirstFieldOnEveryShowing() {
    TCodeInForm form;
    ModalDriver driver;
    // Closed from the second field, by OK and by Cancel: both fields are emptied for the next
    // showing, so typing starts in the first one again.
    for (const bool ok : {true, false}) {
        driver.expect<TCodeInForm>("entries", [&](TCodeInForm* f) {
            QCOMPARE(f->focusWidget(), f->CodeEdit1);
            QTest::keyClicks(f->CodeEdit1, "abc");
            QTest::keyClick(f->CodeEdit1, Qt::Key_Tab);
            QCOMPARE(f->focusWidget(), f->CodeEdit2);
            QTest::keyClicks(f->CodeEdit2, "abc");
            QTest::keyClick(f->CodeEdit2, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        QCOMPARE(form.showModal(), ok ? rz::kResultOk : rz::kResultCancel);
        // keyClicks appends, so the fields are emptied to give each showing the same "abc" pair to
        // type.
        form.CodeEdit1->clear();
        form.CodeEdit2->clear();
    }
    driver.expect<TCodeInForm>("third showing", [&](TCodeInForm* f) {
        QCOMPARE(f->focusWidget(), f->CodeEdit1);
        // The result of this showing is not checked; only the focus at its start matters.
        f->BitBtn2->click();
    });
    form.showModal();
    QCOMPARE(driver.pending(), 0);
}

// kept lists pieces of the path that must survive shortening: the folders at the start and the
// end, joined to the file name. The deep path is built of thirty folder levels.
void DialogsTest::overwriteQuestionKeepsTheFileNameAndTheQuestionInSight_data() {
    QTest::addColumn<QString>("folders");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("whole");  // the path is shown whole
    QTest::addColumn<QStringList>("kept");  // what stays of the folders where they give way
    QString deep = "/home/anna";
    for (int i = 0; i < 30; ++i) deep += QString("/Unterverzeichnis%1").arg(i);
    QTest::newRow("short") << "/home/anna/Ziel" << "brief.txt" << true << QStringList{};
    QTest::newRow("deep, breaks at the separators") << "/home/anna/Dokumente/Steuer/2024/Belege/Quittungen"
                                                    << "Handwerkerrechnung.pdf" << true << QStringList{};
    QTest::newRow("a few lines too many")
        << "/home/anna/Entpackt/Sicherung vom Dezember/Briefe an die Hausverwaltung/2003/Nebenkosten/Abrechnung/"
           "Einspruch/Zweiter Einspruch/Antwort der Verwaltung/Anlagen/Kopien der Belege/Kontoauszüge 2003"
        << "a.doc" << false << QStringList{"/home/anna/Entpackt/", "/Kontoauszüge 2003/a.doc"};
    // The folders' names have no place to break but their separators: a name joined of two halves
    // would not fit on a line.
    QString unbroken = "/home/anna";
    // Eight folder names of the same form, with no spaces, leave the separators as the only places
    // where a line can break.
    for (int i = 1; i <= 8; ++i) unbroken += QString("/Sicherungskopie_vom_Dezember_Teil_%1_von_8").arg(i);
    QTest::newRow("long names without spaces") << unbroken << "brief.txt" << false
                                               << QStringList{"/home/anna/", "/Sicherungskopie_vom_Dezember_Teil_8_von_8/brief.txt"};
    QTest::newRow("very deep") << deep << "brief.txt" << false
                               << QStringList{"/home/anna/Unterverzeichnis0/", "/Unterverzeichnis29/brief.txt"};
    // A single folder name of 200 x's must be cut inside itself. Only its start, "/home/xxxxx", is
    // required to stay.
    QTest::newRow("one long folder name") << "/home/" + QString(200, u'x') << "brief.txt" << false
                                          << QStringList{"/home/xxxxx"};
    // A 300-character file name is longer than any line, so even the file name has to give way.
    QTest::newRow("long file name") << "/home/anna" << QString(300, u'y') + ".txt" << false << QStringList{};
}

// setQuestion shortens the path with an ellipsis only when the whole sentence would not fit the
// label. The test measures what the label holds, then checks what was kept.
void DialogsTest::overwriteQuestionKeepsTheFileNameAndTheQuestionInSight() {
    QFETCH(QString, folders);
    QFETCH(QString, file);
    QFETCH(bool, whole);
    QFETCH(QStringList, kept);
    TOverrideForm form;
    const QString path = folders + "/" + file;
    form.setQuestion("Die Datei \"" + path + "\" existiert schon. Wollen Sie diese Datei überschreiben?");
    QString shown = form.RxLabel1->text();
    // As the label draws it, the whole text within the label.
    const QRect room = form.RxLabel1->contentsRect().adjusted(1, 1, 0, 0);
    const QFontMetrics metrics(form.RxLabel1->font());
    // The 10000-pixel height leaves the wrapped text unclipped, so needed.height() is the real
    // number of lines times the line height.
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, shown);
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QString("%1x%2 in %3x%4").arg(needed.width()).arg(needed.height()).arg(room.width()).arg(room.height())));
    // U+200B is the zero-width space. It is removed before any text comparison, so the checks see
    // only the visible characters.
    shown.remove(QChar(0x200B));  // the places to break are invisible
    QVERIFY2(shown.startsWith("Die Datei \"") && shown.endsWith("\" existiert schon. Wollen Sie diese Datei überschreiben?"),
             qPrintable(shown));
    if (whole) {
        QCOMPARE(shown, "Die Datei \"" + path + "\" existiert schon. Wollen Sie diese Datei überschreiben?");
        return;
    }
    // U+2026 is the horizontal ellipsis; its presence shows that part of the path was left out.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // The file name stays whole unless it alone is too long, and the separator before it always.
    if (file.size() < 100) QVERIFY2(shown.contains("/" + file + "\""), qPrintable(shown));
    else QVERIFY2(shown.contains("/" + file.left(3)) && shown.contains(file.right(6) + "\""), qPrintable(shown));
    // Only what does not fit gives way: the question takes every line the label has.
    const int lines = room.height() / metrics.lineSpacing();
    QVERIFY2(needed.height() > (lines - 1) * metrics.lineSpacing(),
             qPrintable(QString("%1 of %2 lines taken: %3").arg(needed.height() / metrics.lineSpacing()).arg(lines).arg(shown)));
    for (const QString& part : kept) QVERIFY2(shown.contains(part), qPrintable(part + " is not in " + shown));
}

namespace {

// Shown returns the rows as ListBox1 shows them, in display order and after any filter.
QStringList Shown(const TViewForm& form) { return rz::testing::ShownRows(form.ListBox1); }

// Select replaces the selection with the given rows of the Rows model. Those rows index the
// arranged order, not the order the entries were added.
void Select(TViewForm& form, const QList<int>& rows) {
    form.ListBox1->clearSelection();
    for (const int row : rows)
        form.ListBox1->selectionModel()->select(form.Rows->index(row), QItemSelectionModel::Select);
}

// The style's icons, counted as they are asked for.
class CountingStyle final : public QProxyStyle {
public:
    // Each call to standardIcon is counted before it is passed to the base style. made is mutable
    // because this override is const.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        ++made;
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    mutable int made = 0;
};

}  // namespace

// arrange puts folders before files at each level, ignores letter case, compares numbers by value
// and sorts ä next to a. Folders that only appear in paths, like "Bilder\", get rows of their own.
void DialogsTest::contentListShowsAFileManagersOrderAndAFolderPicksWhatIsBelowIt() {
    TViewForm names;
    // Entries in container order: files of one folder apart, one empty folder a strong container
    // keeps and one that entries lie in, names that differ in case, by a number's value, by an umlaut.
    const QList<std::pair<QString, bool>> entries{
        {"a.txt", false},          {"Briefe\\2003\\b.doc", false},  {"Briefe\\c.doc", false},
        {"Bilder\\urlaub.jpg", false}, {"leer", true},                  {"Briefe\\d.doc", false},
        {"Bilder\\alt", true},     {"Briefe\\Datei 10.txt", false}, {"Briefe\\datei 9.txt", false},
        {"Z.txt", false},          {"ä.txt", false}};
    // addEntry returns whether the entry was taken. Each entry's position in this list is the
    // number that selectedEntries reports for it.
    for (const auto& [name, folder] : entries) QVERIFY(names.addEntry(name, folder));
    names.arrange();
    // Each folder before what it holds, the folders of a folder before its files.
    QCOMPARE(Shown(names), (QStringList{"Bilder\\", "Bilder\\alt\\", "Bilder\\urlaub.jpg", "Briefe\\", "Briefe\\2003\\",
                                        "Briefe\\2003\\b.doc", "Briefe\\c.doc", "Briefe\\d.doc", "Briefe\\datei 9.txt",
                                        "Briefe\\Datei 10.txt", "leer\\", "a.txt", "ä.txt", "Z.txt"}));
    // row(s) picked -> the entries (positions in container order) they take out
    const QList<std::pair<QList<int>, std::vector<std::size_t>>> picks{
        {{0}, {3, 6}},          {{3}, {1, 2, 5, 7, 8}}, {{4}, {1}}, {{3, 5}, {1, 2, 5, 7, 8}},
        {{10}, {4}},            {{11}, {0}},            {{1, 4, 13}, {1, 6, 9}},
    };
    // A folder row picks every entry below it, in container order and without duplicates. Row 0
    // ("Bilder\") gives 3 and 6, and rows 3 and 5 together give the same five entries as row 3
    // alone. Rows 1, 4 and 13 give 6, 1 and 9, returned sorted as 1, 6, 9.
    for (const auto& [picked, expected] : picks) {
        Select(names, picked);
        QCOMPARE(names.selectedEntries(), expected);
    }
    // Folders and files look different, not only by the trailing separator.
    const auto icon = [&](int row) { return qvariant_cast<QIcon>(names.Rows->index(row).data(Qt::DecorationRole)); };
    // The cache keys show that the folder row and the file row carry different icons.
    QVERIFY(icon(0).cacheKey() != icon(2).cacheKey());
    // After clearEntries the positions start again at 0, so the one new entry is entry 0.
    names.clearEntries();
    names.addEntry("neu.txt", false);
    names.arrange();
    QCOMPARE(Shown(names), QStringList{"neu.txt"});
    Select(names, {0});
    QCOMPARE(names.selectedEntries(), std::vector<std::size_t>{0});
}

// The filter matches without regard to case. Without a separator it is matched against each row's
// own last name. With a separator it is matched against the whole path.
void DialogsTest::contentListFilterNarrowsTheRowsAndTakesOutWhatIsShownAndPicked() {
    TViewForm names;
    names.offer(true, false);
    for (const char* name : {"Briefe\\2003\\Rechnung.pdf", "Briefe\\Brief an Oma.doc", "Rechnungen\\März.pdf",
                                "rechnung 2.txt", "Bilder\\Oma.jpg"})
        names.addEntry(name, false);
    names.arrange();
    const QStringList all = Shown(names);
    // typed -> the rows shown
    const QList<std::pair<QString, QStringList>> filters{
        {"rechnung", {"Briefe\\2003\\Rechnung.pdf", "Rechnungen\\", "rechnung 2.txt"}},
        {"OMA", {"Bilder\\Oma.jpg", "Briefe\\Brief an Oma.doc"}},
        // The folder's own name holds the text, not the names below it.
        {"2003", {"Briefe\\2003\\"}},
        // With a separator, the whole name; "/" as "\".
        {"briefe/2003", {"Briefe\\2003\\", "Briefe\\2003\\Rechnung.pdf"}},
        {"Briefe\\B", {"Briefe\\Brief an Oma.doc"}},
        {"xyz", {}},
        {"", all},
    };
    for (const auto& [typed, shown] : filters) {
        names.FilterEdit->setText(typed);
        QCOMPARE(Shown(names), shown);
    }
    // Five entries make nine rows: the three folders "Bilder\", "Briefe\" and "Rechnungen\", the
    // folder "Briefe\2003\" and the five files, plus nothing else.
    QCOMPARE(names.CountLabel->text(), QString("9 Zeilen"));
    // The folder "Briefe" picked, then hidden by the filter: nothing shown is picked, nothing is
    // taken out.
    Select(names, {int(Shown(names).indexOf("Briefe\\"))});
    QVERIFY(names.ExtractBtn->isEnabled());
    names.FilterEdit->setText("oma");
    QCOMPARE(names.CountLabel->text(), QString("2 von 9 Zeilen"));
    // A picked row hidden by the filter counts for nothing. selectedEntries is empty and the
    // extract button turns off.
    QVERIFY(names.selectedEntries().empty());
    QVERIFY(!names.ExtractBtn->isEnabled());
    // All that is shown picked (Ctrl+A): only those are taken out, and they stay picked when the
    // filter is taken away.
    names.ListBox1->setFocus();
    QTest::keyClick(names.ListBox1, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A picks the two rows in sight, "Bilder\Oma.jpg" (entry 4) and "Briefe\Brief an Oma.doc"
    // (entry 1).
    QCOMPARE(names.selectedEntries(), (std::vector<std::size_t>{1, 4}));
    names.FilterEdit->clear();
    QCOMPARE(Shown(names), all);
    QCOMPARE(names.selectedEntries(), (std::vector<std::size_t>{1, 4}));
    // Two rows remain picked, so clearing the filter does not bring back the earlier, hidden pick
    // of "Briefe\".
    QCOMPARE(names.selectedRows().size(), std::size_t{2});
}

// made is read after setStyle, so it counts only the icons taken when the style was set. Painting
// 3000 rows must ask for no more, and every row shares one of two cached icons.
void DialogsTest::contentListMakesEachKindOfIconOnceNotOncePerRow() {
    // The style is declared before the form, so it is destroyed after the form that uses it.
    CountingStyle style;
    TViewForm names;
    names.setStyle(&style);
    const int made = style.made;
    QVERIFY2(made > 0, "the list took no icon from its style");
    // i / 100 puts 100 files in each of 30 folders, numbered 0 to 29.
    for (int i = 0; i < 3000; ++i) names.addEntry(QString("Ordner %1\\Datei %2.txt").arg(i / 100).arg(i), false);
    names.show();
    QVERIFY(QTest::qWaitForWindowExposed(&names));
    // Painted at the top and at the end, as the user scrolls.
    names.grab();
    names.ListBox1->scrollToBottom();
    names.grab();
    QCOMPARE(style.made, made);
    QSet<qint64> icons;
    for (int row = 0; row < names.Rows->rowCount(); ++row)
        icons.insert(qvariant_cast<QIcon>(names.Rows->index(row).data(Qt::DecorationRole)).cacheKey());
    QCOMPARE(icons.size(), 2);
    names.hide();
}

// At first more than eight rows must fit in the list. The window must be resizable, and all of a
// height change must go to the list.
void DialogsTest::contentListIsResizableAndShowsManyRowsAtFirst() {
    TViewForm names;
    for (int i = 0; i < 100; ++i) names.addEntry(QString("Datei %1.txt").arg(i), false);
    names.show();
    QVERIFY(QTest::qWaitForWindowExposed(&names));
    const int rowHeight = names.ListBox1->sizeHintForRow(0);
    QVERIFY(rowHeight > 0);
    const int rowsInSight = names.ListBox1->viewport()->height() / rowHeight;
    QVERIFY2(rowsInSight > 8, qPrintable(QString("%1 rows in sight").arg(rowsInSight)));
    QVERIFY(names.minimumSize() != names.maximumSize());
    const int before = names.ListBox1->height();
    names.resize(names.width() + 100, names.height() + 200);
    // QTRY_COMPARE waits, since the layout may apply the new size only after events are processed.
    QTRY_COMPARE(names.ListBox1->height(), before + 200);
    // The buttons stay inside the window.
    QVERIFY(names.rect().contains(names.BitBtn1->geometry()));
    names.hide();
}

// With 3 passed to the form, no entry is taken whose rows would bring the total past three.
// "Briefe\2003\b.doc" needs three new rows on top of one, so it is refused. "Briefe\c.doc" needs
// two and reaches three. "d.txt" would make four.
void DialogsTest::contentListTakesNoEntryWhoseRowsItCannotHold() {
    TViewForm names(nullptr, 3);
    // entry, whether it is taken, the rows after it
    const QList<std::tuple<QString, bool, int>> entries{
        {"a.txt", true, 1},
        {"Briefe\\2003\\b.doc", false, 1},  // three rows more: its two folders and its own
        {"Briefe\\c.doc", true, 3},
        {"Briefe\\", true, 3},                // the folder's row is there already
        {"d.txt", false, 3},
    };
    for (const auto& [name, taken, rows] : entries) {
        QCOMPARE(names.addEntry(name, name.endsWith('\\')), taken);
        QCOMPARE(names.Rows->rowsMade(), rows);
    }
    // What was not taken is no entry: the rows pick the entries that were.
    names.arrange();
    // The refused entries have no position, so "Briefe\c.doc" is entry 1 and "Briefe\" is entry 2,
    // the two that row 0 picks.
    QCOMPARE(Shown(names), (QStringList{"Briefe\\", "Briefe\\c.doc", "a.txt"}));
    Select(names, {0});
    QCOMPARE(names.selectedEntries(), (std::vector<std::size_t>{1, 2}));
}

// Both list dialogs open with the focus on their list. Escape there leaves the dialog open, and
// Return closes it with OK.
void DialogsTest::listDialogsCloseWithReturnButNotWithEscape() {
    TFehlerForm errors;
    errors.ListBox1->addItems({"zweite", "erste", "dritte"});
    TViewForm names;
    names.addEntry("a.txt", false);
    for (auto [form, list] : {std::pair<TForm*, QWidget*>{&errors, errors.ListBox1}, {&names, names.ListBox1}}) {
        ModalDriver driver;
        // This form of expect matches the window by the predicate, here the exact form of this
        // pass. A fresh driver serves each pass.
        driver.expect(
            "keys", [form](QWidget* w) { return w == form; },
            [form, list](QWidget*) {
                QCOMPARE(form->focusWidget(), list);
                QTest::keyClick(list, Qt::Key_Escape);
                QVERIFY(form->isVisible());
                QTest::keyClick(list, Qt::Key_Return);
            });
        QCOMPARE(form->showModal(), rz::kResultOk);
    }
    // Lines stay in the order they were added.
    QCOMPARE(errors.ListBox1->item(0)->text(), QString("zweite"));
    QCOMPARE(errors.ListBox1->item(2)->text(), QString("dritte"));
    // From the search field, Return goes to the rows found instead of closing the list.
    ModalDriver driver;
    // Ctrl+F moves to the search field. Return there moves the focus to the list instead of
    // closing it, and a second Return closes the dialog.
    driver.expect<TViewForm>("search", [](TViewForm* form) {
        QTest::keyClick(form->ListBox1, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(form->focusWidget(), form->FilterEdit);
        QTest::keyClicks(form->FilterEdit, "a.t");
        QTest::keyClick(form->FilterEdit, Qt::Key_Return);
        QVERIFY(form->isVisible());
        QCOMPARE(form->focusWidget(), form->ListBox1);
        QTest::keyClick(form->ListBox1, Qt::Key_Return);
    });
    QCOMPARE(names.showModal(), rz::kResultOk);
}

// UrlCatcher records the addresses opened, in place of a browser. The global AboutBox points at
// this box only while the test runs and is set back to nullptr before the box is destroyed.
void DialogsTest::aboutBoxShowsTheYearAndOpensTheWebAddressFromItsFocusedLink() {
    UrlCatcher urls;
    TAboutBox box;
    AboutBox = &box;
    QVERIFY(box.YearLabel->text().contains(QString::number(QDate::currentDate().year())));
    // The year must be filled in, so the "XXXX" placeholder must be gone.
    QVERIFY(!box.YearLabel->text().contains("XXXX"));
    QVERIFY(box.Comments->text().endsWith(" (info@rozired.example)"));
    {
        // The text as the label shows it, and the address on one line at the label's width.
        QTextDocument shown;
        shown.setDefaultFont(box.Label3->font());
        shown.setPlainText(box.Label3->text());
        shown.setTextWidth(box.Label3->contentsRect().width());
        // Asking for the size makes the document lay out its lines, which lineForTextPosition
        // reads below.
        QVERIFY(shown.size().height() > 0);  // lays the text out
        const QString address = "https://www.rozired.example/";
        // Word joiners are invisible; apart from them the text is the designed one.
        QCOMPARE(shown.toPlainText().remove(QChar(0x2060)),
                 "Neue Versionen, Antworten auf häufige Fragen und unsere weiteren Programme finden "
                 "Sie auf unserer Homepage: " + address);
        const int at = int(shown.toPlainText().indexOf("https:"));
        // end adds to the address's length one place per slash, for the word joiners in the shown
        // text, less one. That gives the last position the address takes.
        const int end = at + int(address.size() + address.count('/') - 1);
        const QTextLine line = shown.begin().layout()->lineForTextPosition(at);
        QVERIFY(line.isValid());
        QVERIFY2(line.textStart() + line.textLength() >= end, "the address is broken across lines");
    }
    ModalDriver driver;
    // Return on the focused link opens the address without closing the box, and Escape does not
    // close it either. Only BitBtn1 closes the box, with OK.
    driver.expect<TAboutBox>("keys", [&](TAboutBox* b) {
        QCOMPARE(b->focusWidget(), b->BitBtnXP1);
        QTest::keyClick(b->BitBtnXP1, Qt::Key_Return);
        QTest::keyClick(b->BitBtnXP1, Qt::Key_Escape);
        QVERIFY(b->isVisible());
        b->BitBtn1->click();
    });
    QCOMPARE(box.showModal(), rz::kResultOk);
    // Exactly one address was opened, by the single Return.
    QCOMPARE(urls.opened, QList<QUrl>{QUrl("https://www.rozired.example/")});
    AboutBox = nullptr;
}

// The password form goes to a fixed spot and the list form to the screen's centre, each on its
// first showing only. A later showing keeps where the window was moved.
void DialogsTest::dialogsArePlacedOnTheirFirstShowingOnly() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TDecodePassForm password;
    password.show();
    QVERIFY(QTest::qWaitForWindowExposed(&password));
    QCOMPARE(password.pos(), QPoint(189, 149));
    password.hide();

    TViewForm names;
    names.show();
    QVERIFY(QTest::qWaitForWindowExposed(&names));
    // Centred; the window frame, unknown before the first showing, may shift it by its border.
    QVERIFY2((names.geometry().center() - screen.center()).manhattanLength() <= 4,
             qPrintable(QString("%1,%2").arg(names.geometry().center().x()).arg(names.geometry().center().y())));
    // Moved by the user: the next showing finds it there.
    names.move(10, 20);
    names.hide();
    names.show();
    // The move may reach the window system only after events are processed, so the position is
    // polled.
    QTRY_COMPARE(names.pos(), QPoint(10, 20));
    names.hide();
}

// The message text is long enough to wrap. Each quoted path must still stay within a single line,
// held together by word joiners.
void DialogsTest::messageBoxesKeepAPathOnOneLine() {
    const QString text = "Der starke Rerorezu \"/home/anna/Sicherung.kryx\" wurde erstellt. Der alte Rerorezu "
                         "\"/home/anna/Sicherung.kry\" ist unverändert noch vorhanden und schützt die Dateien nicht: "
                         "Löschen Sie ihn, wenn Sie ihn nicht mehr brauchen.";
    ModalDriver driver;
    driver.expectMessage("Erfolgsmeldung", [&](QMessageBox* box) {
        // qt_msgbox_label is the object name of the QLabel that QMessageBox uses for its text.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label);
        // The text as the label lays it out at its width.
        QTextDocument shown;
        shown.setDefaultFont(label->font());
        shown.setPlainText(label->text());
        shown.setTextWidth(label->contentsRect().width());
        QVERIFY(shown.size().height() > 0);
        QVERIFY2(shown.begin().layout()->lineCount() > 1, "the text is on one line: nothing is tested");
        // Each path, word joiners and all, within one line.
        const QString laid = shown.toPlainText();
        int from = 0;
        for (int path = 0; path < 2; ++path) {
            // Each pass finds the next pair of quotes after the last closing one, and the line
            // holding the opening quote must reach past the closing quote.
            const int open = int(laid.indexOf(u'"', from));
            const int close = int(laid.indexOf(u'"', open + 1));
            QVERIFY(open >= 0 && close > open);
            const QTextLine line = shown.begin().layout()->lineForTextPosition(open);
            QVERIFY(line.isValid());
            QVERIFY2(line.textStart() + line.textLength() > close,
                     qPrintable(laid.mid(open, close - open + 1).remove(QChar(0x2060)) + " is broken across lines"));
            from = close + 1;
        }
        ButtonWithText(box, "OK")->click();
    });
    ShowMessageBox(nullptr, text, "Erfolgsmeldung", rz::kFlagsInfo);
    QCOMPARE(driver.pending(), 0);
    QCOMPARE(driver.seen, QStringList{"Erfolgsmeldung: " + text});
}

// The flag values come straight from the rows. 16 gives a critical box with OK, 64 an
// informational box with OK, and 68 an informational box with Ja and Nein. In that last box Escape
// answers No and Return answers Yes.
void DialogsTest::messageBoxesMapFlagsToIconAndButtons_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("press");  // a button, or "Escape"
    QTest::addColumn<int>("result");
    const QStringList ok{"OK"};
    const QStringList yesNo{"&Ja", "&Nein"};
    QTest::newRow("16") << 16 << int(QMessageBox::Critical) << ok << "OK" << rz::kResultOk;
    QTest::newRow("64") << 64 << int(QMessageBox::Information) << ok << "OK" << rz::kResultOk;
    QTest::newRow("68 Ja") << 68 << int(QMessageBox::Information) << yesNo << "&Ja" << rz::kResultYes;
    QTest::newRow("68 Nein") << 68 << int(QMessageBox::Information) << yesNo << "&Nein" << rz::kResultNo;
    QTest::newRow("68 Escape") << 68 << int(QMessageBox::Information) << yesNo << "Escape" << rz::kResultNo;
    QTest::newRow("68 Return") << 68 << int(QMessageBox::Information) << yesNo << "Return" << rz::kResultYes;
}

void DialogsTest::messageBoxesMapFlagsToIconAndButtons() {
    QFETCH(int, flags);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QString, press);
    QFETCH(int, result);
    ModalDriver driver;
    driver.expectMessage("Titel", [&](QMessageBox* box) {
        QCOMPARE(int(box->icon()), icon);
        QStringList texts;
        // The texts are sorted on both sides so the check does not depend on the order in which
        // buttons() lists them.
        for (QAbstractButton* button : box->buttons()) texts.append(button->text());
        texts.sort();
        QStringList expected = buttons;
        expected.sort();
        QCOMPARE(texts, expected);
        if (press == "Escape" || press == "Return")
            QTest::keyClick(box, press == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
        else
            ButtonWithText(box, press)->click();
    });
    QCOMPARE(ShowMessageBox(nullptr, "Text", "Titel", flags), result);
    QCOMPARE(driver.seen, QStringList{"Titel: Text"});
}

// A full stop is added only when the last character's code sorts after ".". "/" sorts after it,
// while "!" and ")" sort before it. A text already ending in "." and an empty text stay as they
// are.
void DialogsTest::generalErrorTextGetsAFullStopAfterCharactersSortingAfterIt_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File access denied" << "File access denied.";
    QTest::newRow("digit") << "I/O error 7" << "I/O error 7.";
    QTest::newRow("slash sorts after the stop") << "Pfad /" << "Pfad /.";
    QTest::newRow("umlaut") << "Verzeichnis ungültig ä" << "Verzeichnis ungültig ä.";
    QTest::newRow("full stop") << "Fertig." << "Fertig.";
    QTest::newRow("exclamation mark sorts before") << "Achtung!" << "Achtung!";
    QTest::newRow("closing bracket sorts before") << "Fehler (3)" << "Fehler (3)";
    QTest::newRow("empty") << "" << "";
}

void DialogsTest::generalErrorTextGetsAFullStopAfterCharactersSortingAfterIt() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(GeneralErrorText(message), shown);
}

// ShowGeneralError puts its text through the same full stop rule and shows it in a critical box
// captioned with the application title.
void DialogsTest::generalErrorDisplayUsesTheApplicationTitle() {
    ModalDriver driver;
    driver.expectMessage("Zoz Ozodevev 2.0", [](QMessageBox* box) {
        QCOMPARE(box->icon(), QMessageBox::Critical);
        ButtonWithText(box, "OK")->click();
    });
    ShowGeneralError("Das Verzeichnis kann nicht erstellt werden");
    QCOMPARE(driver.seen, QStringList{"Zoz Ozodevev 2.0: Das Verzeichnis kann nicht erstellt werden."});
}

void DialogsTest::messageBoxesAreWideEnoughForTheirCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("general error, short text") << kApplicationTitle << "File access denied.";
    QTest::newRow("long caption, short text") << "Es sind folgende Fehler aufgetreten..." << "Fertig.";
    QTest::newRow("short caption, long text")
        << "Fehler" << "Die Datei \"/home/anna/Daten/Briefe/2003/brief1.doc\" konnte nicht geöffnet werden.";
}

// The box must be as wide as the bold caption plus four title bar heights, for the window's icon
// and up to three buttons. The OK button must also end within that width.
void DialogsTest::messageBoxesAreWideEnoughForTheirCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    ModalDriver driver;
    driver.expectMessage(caption, [&](QMessageBox* box) {
        // A window manager writes the caption in bold, between the window's icon and up to three
        // buttons, each about a title bar high.
        QFont bold = box->font();
        bold.setBold(true);
        const int titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        const int needed = QFontMetrics(bold).horizontalAdvance(caption) + 4 * titleBar;
        // The width and the button's right edge are read before the click, because the click
        // closes the box.
        const int width = box->width();
        // The text and the button are laid out within the width the box has.
        QAbstractButton* ok = ButtonWithText(box, "OK");
        const int okRight = ok->mapTo(box, QPoint(ok->width(), 0)).x();
        ok->click();
        QVERIFY2(width >= needed, qPrintable(QString("%1 px wide, the caption needs %2").arg(width).arg(needed)));
        QVERIFY2(okRight <= width, qPrintable(QString("OK ends at %1 of %2 px").arg(okRight).arg(width)));
    });
    ShowMessageBox(nullptr, text, caption, rz::kFlagsError);
    QCOMPARE(driver.pending(), 0);
}

// The palette makes the text black on white and sets the highlight to red, so shadow pixels can be
// told apart by colour in the grabbed image.
void DialogsTest::labelsDrawTheirShadowUpAndLeft() {
    TShadowLabel label("Paßwort eingeben:", nullptr);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, Qt::red);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    label.adjustSize();
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Every dark text pixel whose up-left neighbour is not text has the shadow colour there.
    int textPixels = 0;
    int shadowed = 0;
    // The red limit keeps shadow-coloured pixels from counting as text.
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 64 && qRed(image.pixel(x, y)) < 64; };
    // Both loops start at 1, so the up-left neighbour always lies inside the image.
    for (int y = 1; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x) {
            // Only text pixels whose up-left neighbour is not text are counted: the upper left
            // edges of the glyphs, where a shadow drawn up and left shows.
            if (!dark(x, y) || dark(x - 1, y - 1)) continue;
            ++textPixels;
            const QRgb up = image.pixel(x - 1, y - 1);
            if (qRed(up) > 150 && qGreen(up) < 120 && qBlue(up) < 120) ++shadowed;
        }
    QVERIFY(textPixels > 20);
    // At least eight in ten such pixels must have a red neighbour: 50 edge pixels need 40 shadowed
    // ones.
    QVERIFY2(shadowed * 10 >= textPixels * 8, qPrintable(QString("%1 of %2").arg(shadowed).arg(textPixels)));
}

// QTEST_MAIN provides main, which creates the application object and runs the test slots. The moc
// file is included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
