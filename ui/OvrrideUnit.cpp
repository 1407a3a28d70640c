#include "ui/OvrrideUnit.h"

#include <QFontMetrics>

#include <algorithm>
#include <functional>

#include "operations/LockerUi.h"

namespace rz::ui {

TOverrideForm* OverrideForm = nullptr;

TOverrideForm::TOverrideForm(QWidget* parent) : TForm(parent) {
    setObjectName("OverrideForm");
    setWindowTitle(tr("Datei überschreiben?"));
    setFixedSize(352, 153);

    RxLabel1 = new TShadowLabel(QString(), this);
    RxLabel1->setObjectName("RxLabel1");
    RxLabel1->setGeometry(8, 8, 329, 65);
    RxLabel1->setWordWrap(true);
    RxLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Created in button order: Return and Escape take the first default or cancel button, so
    // "&Ja" and "&Nein" win over "&Alle" and "&Keine".
    BitBtn1 = new TBitBtn(TBitBtn::Kind::Yes, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(24, 112, 75, 25);
    BitBtn2 = new TBitBtn(TBitBtn::Kind::No, this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(264, 112, 75, 25);
    BitBtn3 = new TBitBtn(tr("&Alle"), this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setGeometry(104, 112, 75, 25);
    BitBtn3->setModalResult(kResultAll);
    BitBtn3->setDefaultButton(true);
    BitBtn3->setGlyph("glyph-all.svg");
    BitBtn4 = new TBitBtn(tr("&Keine"), this);
    BitBtn4->setObjectName("BitBtn4");
    BitBtn4->setGeometry(184, 112, 75, 25);
    BitBtn4->setModalResult(kResultNone);
    BitBtn4->setCancelButton(true);
    BitBtn4->setGlyph("glyph-none.svg");
    for (TBitBtn* button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) addButton(button);

    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setFirstFocus(BitBtn1);
}

namespace {

constexpr QChar kEllipsis(0x2026);

// The middle of text left out so that keep characters stay, "…" in their place.
QString MiddleLeftOut(const QString& text, qsizetype keep) {
    if (keep >= text.size()) return text;
    return text.left(keep - keep / 2) + kEllipsis + text.right(keep / 2);
}

}  // namespace

void TOverrideForm::setQuestion(const QString& question) {
    const qsizetype open = question.indexOf(u'"');
    const qsizetype close = question.lastIndexOf(u'"');
    if (open < 0 || close <= open) {
        RxLabel1->setText(question);
        return;
    }
    const QString before = question.left(open + 1);
    const QString after = question.mid(close);
    const QString path = question.mid(open + 1, close - open - 1);
    const qsizetype slash = path.lastIndexOf(u'/');
    // The folders without the last "/", which always stays before the file name.
    const QString folders = path.left(std::max<qsizetype>(slash, 0));
    const QString file = path.mid(slash + 1);

    // As the label draws it: word-wrapped, one pixel in for its shadow.
    const QRect room = RxLabel1->contentsRect().adjusted(1, 1, 0, 0);
    const QFontMetrics metrics(RxLabel1->font());
    const auto fits = [&](const QString& text) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    const auto text = [&](qsizetype keepFolders, qsizetype keepFile) {
        const QString shownFolders = slash < 0 ? QString() : MiddleLeftOut(folders, keepFolders) + u'/';
        return before + BreakableAtSeparators(shownFolders) + MiddleLeftOut(file, keepFile) + after;
    };
    // The most of the folders, then of the file name, that lets the whole question fit.
    const auto most = [&](qsizetype length, const std::function<bool(qsizetype)>& fitsWith) {
        qsizetype low = 0, high = length;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (fitsWith(middle)) low = middle;
            else high = middle - 1;
        }
        return low;
    };
    if (fits(text(folders.size(), file.size()))) {
        RxLabel1->setText(text(folders.size(), file.size()));
    } else if (fits(text(0, file.size()))) {
        const qsizetype keep = most(folders.size(), [&](qsizetype k) { return fits(text(k, file.size())); });
        RxLabel1->setText(text(keep, file.size()));
    } else {
        const qsizetype keep = most(file.size(), [&](qsizetype k) { return fits(text(0, k)); });
        RxLabel1->setText(text(0, keep));
    }
}

}  // namespace rz::ui
