/*
 * Builds the about box as a fixed-size dialog with its controls at fixed positions. A coloured
 * panel holds the logo, the program name, a year line, the maker's address and the texts, along
 * with a button that opens the maker's web address. An OK button sits below the panel. The
 * constructor makes every control and then calls FormCreate, which fills the current year into the
 * year line. The link button's click goes through BitBtnXP1Click to OpenMakerWebAddress.
 */
#include "ui/AboutBoxUnit.h"

#include <QDate>
#include <algorithm>

namespace rz::ui {

// Set by CreateForms in Application.cpp to a box owned by the main window, and set back to nullptr
// by DestroyForms.
TAboutBox* AboutBox = nullptr;

namespace {

// The label is sized to its text at the given position, so its design size need not be known.
QLabel* MakeLabel(const QString& text, QWidget* parent, QPoint at) {
    auto* label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

// A web address that a wrapping label keeps on one line: word joiners (U+2060, invisible) after its
// slashes, where line breaking would otherwise allow a break ("https://" / "www…").
QString Unbroken(const QString& address) {
    QString text;
    for (qsizetype i = 0; i < address.size(); ++i) {
        text += address[i];
        // No joiner follows a final slash, since no break can come after it anyway. For example,
        // "a/b/" gets a joiner only after its first slash.
        if (address[i] == u'/' && i + 1 < address.size()) text += QChar(0x2060);
    }
    return text;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : TForm(parent) {
    setObjectName("AboutBox");
    setWindowTitle(tr("Info"));
    setFixedSize(664, 453);

    Panel1 = new TPanel(this, TPanel::Bevel::Lowered, TPanel::Bevel::Raised);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 649, 385);
    Panel1->setColour(kHeaderColour);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(16, 40, 306, 322);
    ProgramIcon->setPixmap(Artwork("logo.svg", ProgramIcon->size()));

    ProductName = MakeLabel(tr("Rerorezu 2.0 - ein Programm von ROZIRED"), Panel1, {8, 8});
    ProductName->setObjectName("ProductName");
    ProductName->setFont(DesignFont("Arial Narrow", 18, true));
    // The width given is the panel's width less the label's left offset on both sides: 649 - 2 × 8
    // = 633.
    FitTextWidth(ProductName, Panel1->width() - 2 * ProductName->x());

    // The text is not passed to tr, and "XXXX" is the mark that FormCreate replaces with the year.
    YearLabel = MakeLabel("Copyright © XXXX ROZIRED", Panel1, {336, 40});
    YearLabel->setObjectName("YearLabel");

    Comments = new QLabel(tr("Rerorezu wird von ROZIRED entwickelt und gepflegt (%1)").arg(kMakerMail), Panel1);
    Comments->setObjectName("Comments");
    Comments->setGeometry(336, 56, 257, 33);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = MakeLabel("ROZIRED", Panel1, {336, 96});
    Label1->setObjectName("Label1");
    Label1->setFont(DesignFont("MS Sans Serif", 8, true));
    // Sized again after the bold font is set, because MakeLabel sized it for the default font.
    Label1->adjustSize();
    Label2 = MakeLabel(tr("Kleine Programme für den Alltag."), Panel1, {336, 112});
    Label2->setObjectName("Label2");
    Label3 = new QLabel(tr("Neue Versionen, Antworten auf häufige Fragen und unsere weiteren Programme finden "
                           "Sie auf unserer Homepage: %1")
                            .arg(Unbroken(kMakerWebAddress)),
                        Panel1);
    Label3->setObjectName("Label3");
    Label3->setGeometry(336, 128, 238, 121);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BitBtnXP1 = new TBitBtn(kMakerWebAddress, Panel1);
    BitBtnXP1->setObjectName("BitBtnXP1");
    BitBtnXP1->setGeometry(336, 240, 169, 25);
    BitBtnXP1->setGlyph("glyph-link.svg");
    // Wider than designed where the font is (DejaVu Sans for Arial): the address stays whole.
    BitBtnXP1->resize(std::max(BitBtnXP1->width(), BitBtnXP1->sizeHint().width()), BitBtnXP1->height());
    connect(BitBtnXP1, &QPushButton::clicked, this, &TAboutBox::BitBtnXP1Click);

    BitBtn1 = new TBitBtn(TBitBtn::Kind::OK, this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(241, 404, 181, 37);
    addButton(BitBtnXP1);
    addButton(BitBtn1);

    setTabOrder(BitBtnXP1, BitBtn1);
    setFirstFocus(BitBtnXP1);

    FormCreate();
}

void TAboutBox::FormCreate() {
    QString text = YearLabel->text();
    const qsizetype at = text.indexOf("XXXX");
    // Without the mark, the text stays as designed. With it, the four characters give way to the
    // current year's digits.
    if (at >= 0) text.replace(at, 4, QString::number(QDate::currentDate().year()));
    YearLabel->setText(text);
    // Resized because the new text can be wider than the design text.
    YearLabel->adjustSize();
}

void TAboutBox::BitBtnXP1Click() { OpenMakerWebAddress(); }

}  // namespace rz::ui
