// The program speaks the desktop's language: German where the environment names German, English
// under any other locale, the C locale among them. Its windows, Qt's own dialogs, and the numbers,
// sizes and dates it shows all follow. ctest runs this test once per environment; RZ_LANGUAGE names
// the language the run expects ("German" or "English").
#include <QFile>
#include <QFileSystemModel>
#include <QTest>
#include <functional>

#include "TempTree.h"
#include "core/Language.h"
#include "ui/Application.h"
#include "ui/CodeInUnit.h"
#include "ui/MainUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;

// Checks, for one run, that the windows, Qt's own dialogs and the file list's size and date
// columns show their texts in the language RZ_LANGUAGE names. initTestCase builds the windows and
// the data the rows read, and each data row's tag picks the getter that reads its text.
class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DestroyForms(); }
    void shownInTheDesktopsLanguage_data();
    void shownInTheDesktopsLanguage();

private:
    // Set from RZ_LANGUAGE; picks which of the two columns of a data row the shown text must
    // equal.
    bool english_ = false;
    // Holds the file whose size and date the model shows; as a member it lives for every data row,
    // not just for initTestCase.
    rz::testing::TempTree tree_;
    // Parented to the test object, which deletes it.
    TFileSystemModel* files_ = nullptr;
    // Index of a.kry in files_, read by the size and date rows through its columns 1 and 3.
    QModelIndex file_;
};

void LanguageTest::initTestCase() {
    // Checked first, so that a run without a valid RZ_LANGUAGE fails before any window is made.
    const QString expected = qEnvironmentVariable("RZ_LANGUAGE");
    QVERIFY2(expected == "German" || expected == "English", "RZ_LANGUAGE names the language this run expects");
    english_ = expected == "English";
    PrepareApplication();
    // The language PrepareApplication chose must be the expected one before CreateForms builds the
    // windows, whose texts depend on it.
    QCOMPARE(rz::CurrentLanguage(), english_ ? rz::Language::English : rz::Language::German);
    CreateForms();

    // A file of the list: its size and date in the program's language.
    tree_.write("Ablage/a.kry", std::string(1536, 'x'));
    // 1536 bytes are 1.5 KiB, which the size row expects as "1,50 KiB" in German and "1.50 KiB" in
    // English.
    const QString path = QString::fromStdString(tree_.path("Ablage/a.kry"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A fixed modification time gives the date row a known text in each language's short format.
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), QFileDevice::FileModificationTime));
    file.close();
    files_ = new TFileSystemModel(this);
    files_->setRootPath(QString::fromStdString(tree_.path("Ablage")));
    // The model loads in the background: the loop retries for up to 5000 ms until the index is
    // valid and the size reads 1536, that is, until the row has been read.
    QTRY_VERIFY2_WITH_TIMEOUT((file_ = files_->index(path)).isValid() && files_->size(file_) == 1536,
                              "the list's model did not load the file", 5000);

    // A content list of thousands of rows says their number.
    ViewForm->clearEntries();
    // 1234 rows make the count need a thousands separator, "1.234" in German and "1,234" in
    // English.
    for (int i = 0; i < 1234; ++i) ViewForm->addEntry(QString("Datei%1").arg(i), false);
    // Called once after all entries, before any data row reads the count label.
    ViewForm->arrange();
}

void LanguageTest::shownInTheDesktopsLanguage_data() {
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    // Each row's tag is also the key of the getter in shownInTheDesktopsLanguage, so tags and keys
    // must match letter for letter.
    QTest::newRow("main window's tab") << "Verschlüsseln" << "Lock";
    QTest::newRow("main window's header")
        << "Entschlüsseln - KRY-Datei auswählen, deren Inhalt entschlüsselt werden soll und auf \"Go!\" klicken"
        << "Unlock - choose the .kry file whose contents are to be unlocked and click \"Go!\"";
    QTest::newRow("main window's about button") << "Ueber" << "About";
    QTest::newRow("password dialog's caption") << "Paßwort festlegen" << "Set password";
    QTest::newRow("password dialog's cancel button") << "Abbrechen" << "Cancel";
    // The "&" marks the shortcut letter, which lies on a different letter in each language.
    QTest::newRow("overwrite question's none button") << "&Keine" << "N&one";
    QTest::newRow("content list's count") << "1.234 Zeilen" << "1,234 rows";
    QTest::newRow("save dialog's file type") << "Rerorezu, stark verschlüsselt (*.kryx)"
                                             << "Rerorezu container, strongly encrypted (*.kryx)";
    QTest::newRow("Qt's save button") << "S&peichern" << "&Save";
    QTest::newRow("list's size") << "1,50 KiB" << "1.50 KiB";
    QTest::newRow("list's date") << "04.03.26 05:06" << "3/4/26 5:06 AM";
}

void LanguageTest::shownInTheDesktopsLanguage() {
    QFETCH(QString, german);
    QFETCH(QString, english);
    // Each getter reads its text only when called, so it sees the windows as initTestCase left
    // them; the last two capture this to reach file_.
    const QHash<QString, std::function<QString()>> shown{
        {"main window's tab", [] { return MainForm->PageControl1->tabText(0); }},
        {"main window's header", [] { return MainForm->HeaderLabels[1]->text(); }},
        {"main window's about button", [] { return MainForm->ueberbtnArea->accessibleName(); }},
        {"password dialog's caption", [] { return CodeInForm->windowTitle(); }},
        {"password dialog's cancel button", [] { return CodeInForm->BitBtn2->text(); }},
        {"overwrite question's none button", [] { return OverrideForm->BitBtn4->text(); }},
        {"content list's count", [] { return ViewForm->CountLabel->text(); }},
        {"save dialog's file type", [] { return MainForm->SaveDialog1->nameFilters().value(1); }},
        {"Qt's save button", [] { return QCoreApplication::translate("QFileDialog", "&Save"); }},
        {"list's size", [this] { return file_.siblingAtColumn(1).data().toString(); }},
        {"list's date", [this] { return file_.siblingAtColumn(3).data().toString(); }},
    };
    // For a tag with no getter, value gives an empty std::function, which converts to false.
    const auto text = shown.value(QTest::currentDataTag());
    // Stops the row before an empty function would be called.
    QVERIFY2(text, "no text of that name");
    QCOMPARE(text(), english_ ? english : german);
}

// Builds the application object and runs the slots in their declared order.
QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
