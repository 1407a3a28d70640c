// The windows are laid out for Arial's metrics, which Liberation Sans has. Their texts must stay
// whole with DejaVu Sans as well, the one font every Debian system has: ctest runs this test once
// with the system's fonts and once with a fontconfig that knows nothing but DejaVu Sans.
// RZ_EXPECTED_FONT names the font that stands in for Arial in the run. Both runs are made in German
// and in English, the language the environment gives.
#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

#include "core/Language.h"
#include "operations/Texts.h"
#include "ui/AboutBoxUnit.h"
#include "ui/Application.h"
#include "ui/CodeInUnit.h"
#include "ui/Controls.h"
#include "ui/DecodePassFUnit.h"
#include "ui/FehlerFUnit.h"
#include "ui/InfoFUnit.h"
#include "ui/MainUnit.h"
#include "ui/OvrrideUnit.h"
#include "ui/ProFUnit.h"
#include "ui/ViewFUnit.h"

using namespace rz::ui;

class FontFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { DestroyForms(); }
    void textsAreWhole_data();
    void textsAreWhole();

private:
    // Every text of window that is cut, one line each; empty when all are whole.
    QStringList cutTexts(QWidget* window) const;

    bool designFont_ = false;  // Liberation Sans stands in for Arial: nothing needs to give way
};

void FontFitTest::initTestCase() {
    PrepareApplication();
    const QString expected = qEnvironmentVariable("RZ_EXPECTED_FONT");
    QVERIFY2(!expected.isEmpty(), "RZ_EXPECTED_FONT names the font that stands in for Arial in this run");
    const QString family = QFontInfo(DesignFont("Arial", 8)).family();
    QVERIFY2(family == expected, qPrintable("Arial is drawn in " + family + ", not in " + expected));
    designFont_ = family == "Liberation Sans";
    CreateForms();
}

void FontFitTest::textsAreWhole_data() {
    QTest::addColumn<QString>("window");
    for (const char* name : {"MainForm 0", "MainForm 1", "MainForm 2", "AboutBox", "CodeInForm", "DecodePassForm",
                             "DecodePassForm keyfile", "InfoForm", "InfoForm waiting", "InfoForm key", "ProForm", "OverrideForm", "FehlerForm",
                             "ViewForm", "ViewForm recipients"})
        QTest::newRow(name) << QString(name);
}

void FontFitTest::textsAreWhole() {
    QFETCH(QString, window);
    const QHash<QString, QWidget*> windows{
        {"MainForm", MainForm},         {"AboutBox", AboutBox}, {"CodeInForm", CodeInForm},
        {"DecodePassForm", DecodePassForm}, {"InfoForm", InfoForm}, {"ProForm", ProForm},
        {"OverrideForm", OverrideForm}, {"FehlerForm", FehlerForm}, {"ViewForm", ViewForm},
    };
    const QStringList name = window.split(' ');
    QWidget* shown = windows.value(name[0]);
    QVERIFY(shown);
    if (name.size() > 1 && name[1] == "waiting") InfoForm->say(QString::fromUtf8(rz::texts::kWaitingForContainer.c_str()));
    else if (name.size() > 1 && name[1] == "key") InfoForm->say(KeyNotice());
    // The longest of the texts that say who can open a container.
    else if (name.size() > 1 && name[1] == "recipients") ViewForm->tellKeys(0, 16);
    else if (name.size() > 1 && name[1] == "keyfile") DecodePassForm->offerKeyFile(true);
    else if (name.size() > 1) MainForm->PageControl1->setCurrentIndex(name[1].toInt());
    OverrideForm->RxLabel1->setText(QString::fromStdString(rz::texts::OverwriteQuestion("/home/anna/Entpackt/Briefe/a.doc")));
    // The longest reasons of the error list, and one with a path of no spaces.
    FehlerForm->ListBox1->clear();
    for (const std::string& line :
         {rz::texts::LineNameNotStorable("/home/anna/Daten/Rechnung\\2003.pdf"),
          std::string(rz::texts::kLineKryEntryLimit),
          rz::texts::LineNameNotUtf8("/home/anna/Daten/Briefe_an_die_Hausverwaltung_wegen_der_Nebenkosten/Brief_1.doc")})
        FehlerForm->ListBox1->addItem(QString::fromStdString(line));
    ViewForm->addEntry("Briefe\\a.txt", false);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QStringList cut = cutTexts(shown);
    shown->hide();
    InfoForm->say();
    ViewForm->tellKeys(0, 0);
    DecodePassForm->offerKeyFile(false);
    QVERIFY2(cut.isEmpty(), qPrintable("\n" + cut.join('\n')));
}

QStringList FontFitTest::cutTexts(QWidget* window) const {
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        // A label that names a field's key shows its "&" as the underline of the next letter.
        const QString text = label->buddy() ? QString(label->text()).remove('&') : label->text();
        const QFontMetrics metrics(label->font());
        // The shadow label draws its text one pixel in.
        const int room = label->contentsRect().width() - (qobject_cast<TShadowLabel*>(label) ? 1 : 0);
        const QStringList pieces = label->wordWrap() ? text.split(' ', Qt::SkipEmptyParts) : QStringList{text};
        // The edge of a glyph may touch the border, as the design has it with Arial's metrics: ink up to
        // two pixels beyond the label is not counted. A cut text loses letters, ten pixels and more.
        for (const QString& piece : pieces) {
            const int ink = metrics.tightBoundingRect(piece).right() + 1;
            if (ink > room + 2) cut << QString("\"%1\" is %2 pixels wide, its label %3").arg(piece).arg(ink).arg(room);
        }
        if (label->wordWrap() && label->heightForWidth(label->width()) > label->height())
            cut << QString("\"%1\" takes %2 pixels in height, its label %3")
                       .arg(text)
                       .arg(label->heightForWidth(label->width()))
                       .arg(label->height());
        // A label sized to its text still ends inside what holds it.
        if (label->geometry().right() >= label->parentWidget()->width())
            cut << QString("\"%1\" ends at %2, beyond its parent's %3")
                       .arg(text)
                       .arg(label->geometry().right())
                       .arg(label->parentWidget()->width());
        if (designFont_ && label->font().stretch() != QFont::AnyStretch)
            cut << QString("\"%1\" is narrowed although the design's font fits").arg(text);
    }
    // Each line of a list shown whole: within the list's width, and as high as its text wrapped at that
    // width, a path broken at its separators.
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        if (!list->isVisibleTo(window)) continue;
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int i = 0; i < list->count(); ++i) {
            const QRect row = list->visualItemRect(list->item(i));
            const QString text = list->item(i)->text();
            if (row.right() >= list->viewport()->width())
                cut << QString("\"%1\" ends at %2, beyond its list's %3").arg(text).arg(row.right()).arg(list->viewport()->width());
            const int needed = list->fontMetrics()
                                   .boundingRect(QRect(0, 0, row.width() - 2 * margin, 1 << 20), Qt::TextWordWrap,
                                                 BreakableAtSeparators(text))
                                   .height();
            if (needed > row.height())
                cut << QString("\"%1\" takes %2 pixels in height, its row %3").arg(text).arg(needed).arg(row.height());
        }
    }
    // A button's text and glyph inside its bevel, two pixels on each side. (Its size hint asks for
    // more: the style's least width of a button, which the design's buttons need not have.)
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty()) continue;
        const QString text = QString(button->text()).remove('&');
        const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int needed = button->fontMetrics().tightBoundingRect(text).right() + 1 + glyph + 2 * 2;
        if (needed > button->width())
            cut << QString("button \"%1\" needs %2 pixels, has %3").arg(text).arg(needed).arg(button->width());
    }
    return cut;
}

QTEST_MAIN(FontFitTest)
#include "FontFitTest.moc"
