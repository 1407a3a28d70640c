#include "ui/Controls.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <QUrl>
#include <algorithm>
#include <new>

#include "core/Language.h"
#include "operations/LockerUi.h"

namespace rz::ui {

QFont DesignFont(const QString& family, int pointSize, bool bold) {
    QFont font(family);
    font.setPointSize(pointSize);
    if (family == QLatin1String("Arial Black"))
        font.setWeight(QFont::Black);
    else if (bold)
        font.setBold(true);
    return font;
}

void InstallFontSubstitutes() {
    // Metric-compatible fonts first, then what every Debian desktop has.
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Arial Black", {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("Arial Narrow",
                               {"Liberation Sans Narrow", "Nimbus Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans"});
    QFont::insertSubstitutions("Segoe UI", {"Noto Sans", "Cantarell", "DejaVu Sans"});
}

void FitTextWidth(QLabel* label, int width) {
    QStringList lines{label->text()};
    if (label->wordWrap()) lines = label->text().split(u' ', Qt::SkipEmptyParts);
    QFont font = label->font();
    font.setStretch(QFont::AnyStretch);
    const auto fits = [&] {
        const QFontMetrics metrics(font);
        return std::all_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; });
    };
    for (int stretch = 99; stretch >= 75 && !fits(); --stretch) font.setStretch(stretch);
    if (font != label->font()) label->setFont(font);
    if (!label->wordWrap()) label->adjustSize();
}

void OpenMakerWebAddress() { QDesktopServices::openUrl(QUrl(kMakerWebAddress)); }

QLocale ProgramLocale() {
    if (rz::CurrentLanguage() == rz::Language::German) return QLocale(QLocale::German, QLocale::Germany);
    const QLocale desktop = QLocale::system();
    return desktop.language() == QLocale::English ? desktop : QLocale(QLocale::English, QLocale::UnitedStates);
}

QPixmap Artwork(const QString& name, QSize size) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/") + name);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon ArtworkIcon(const QString& name) {
    QIcon icon;
    for (int side : {16, 24, 32, 48}) icon.addPixmap(Artwork(name, QSize(side, side)));
    return icon;
}

// ---------------------------------------------------------------------------------------------

namespace {

QPointer<QWidget> mainWindow;

// The frame a window gets around its client area: the window system's, once it has framed the
// window; before that, the frame of the main window, which the window manager made alike.
QMargins ExpectedFrame(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    for (const QWidget* framed : {window, static_cast<const QWidget*>(mainWindow.data())}) {
        if (!framed || !framed->isVisible() || !framed->windowHandle()) continue;
        const QMargins margins = framed->windowHandle()->frameMargins();
        if (!margins.isNull()) return margins;
    }
    return {};
}

QPoint CentredFramePosition(const QWidget* window, const QMargins& frame) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return window->pos();
    const QSize outer = window->size().grownBy(frame);
    return screen->availableGeometry().center() - QPoint(outer.width() / 2, outer.height() / 2);
}

// Until the window system has framed a window just placed, watches its frame: when the frame turns
// out other than expected and the window still stands where it was put, it is centred anew.
class FrameWatch final : public QObject {
public:
    FrameWatch(QWidget* window, QMargins expected) : QObject(window), window_(window), expected_(expected) {
        placedAt_ = window->pos();
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &FrameWatch::check);
        window->installEventFilter(this);
        if (window->isVisible()) start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) start();
        return false;
    }

private:
    void start() {
        waited_.start();
        timer_.start();
    }
    void check() {
        const QMargins frame = window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
        if (frame != expected_ && !frame.isNull()) {
            if (window_->pos() == placedAt_) window_->move(CentredFramePosition(window_, frame));
            deleteLater();
        } else if (waited_.elapsed() > kPatienceMs) {
            deleteLater();
        }
    }

    static constexpr int kPatienceMs = 2000;
    QWidget* window_;
    QMargins expected_;
    QPoint placedAt_;
    QTimer timer_;
    QElapsedTimer waited_;
};

}  // namespace

void PlaceCentred(QWidget* window) {
    const QMargins frame = ExpectedFrame(window);
    window->move(CentredFramePosition(window, frame));
    if (!(window->windowFlags() & Qt::FramelessWindowHint)) new FrameWatch(window, frame);
}

// ---------------------------------------------------------------------------------------------

TBitBtn::TBitBtn(Kind kind, QWidget* parent) : QPushButton(parent), kind_(kind) {
    setAutoDefault(false);
    if (kind != Kind::Custom) setText(caption(kind));
    switch (kind) {
    case Kind::OK:
        modalResult_ = kResultOk;
        default_ = true;
        setGlyph("glyph-ok.svg");
        break;
    case Kind::Cancel:
        modalResult_ = kResultCancel;
        cancel_ = true;
        setGlyph("glyph-cancel.svg");
        break;
    case Kind::Yes:
        modalResult_ = kResultYes;
        default_ = true;
        setGlyph("glyph-yes.svg");
        break;
    case Kind::No:
        modalResult_ = kResultNo;
        cancel_ = true;
        setGlyph("glyph-no.svg");
        break;
    case Kind::Custom:
        break;
    }
}

QString TBitBtn::caption(Kind kind) {
    switch (kind) {
    case Kind::OK: return tr("OK");
    case Kind::Cancel: return tr("Abbrechen");
    case Kind::Yes: return tr("&Ja");
    case Kind::No: return tr("&Nein");
    case Kind::Custom: break;
    }
    return {};
}

TBitBtn::TBitBtn(const QString& caption, QWidget* parent) : TBitBtn(Kind::Custom, parent) { setText(caption); }

void TBitBtn::setDefaultButton(bool on) { default_ = on; }

void TBitBtn::setGlyph(const QString& artworkName) {
    // The disabled look of the glyph is derived by the style: the two states of the design.
    setIcon(ArtworkIcon(artworkName));
    setIconSize(QSize(16, 16));
}

// ---------------------------------------------------------------------------------------------

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    // A fixed frame with a close box only; sizes are fixed by each window.
    if (!(flags & Qt::FramelessWindowHint))
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(DesignFont("MS Sans Serif", 8));
}

int TForm::showModal() { return exec(); }

void TForm::addButton(TBitBtn* button) {
    if (button->isDefaultButton() && !firstButton(&TBitBtn::isDefaultButton)) button->setDefault(true);
    buttons_.append(button);
    connect(button, &QPushButton::clicked, this, [this, button] {
        if (button->modalResult() != 0) done(button->modalResult());
    });
}

TBitBtn* TForm::firstButton(bool (TBitBtn::*role)() const) const {
    for (const auto& button : buttons_)
        if (button && (button.data()->*role)() && button->isEnabled() && button->isVisibleTo(this)) return button;
    return nullptr;
}

void TForm::press(TBitBtn* button) {
    if (button) button->click();
}

void TForm::setVisible(bool visible) {
    if (visible && !isVisible()) {
        if (!placed_) {
            placed_ = true;
            if (hasDesignedPosition_) {
                move(designedPosition_);
            } else {
                PlaceCentred(this);
            }
        }
        // First showing: the first control in tab order; later ones: where the focus was at closing.
        QWidget* focus = shownBefore_ && !focusFirstAlways_ ? lastFocus_.data() : firstFocus_.data();
        if (focus) focus->setFocus(Qt::OtherFocusReason);
        shownBefore_ = true;
    }
    QDialog::setVisible(visible);
}

void TForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QWidget* focus = lastFocus_ ? lastFocus_.data() : firstFocus_.data();
    if (focus && !focus->hasFocus() && isActiveWindow()) focus->setFocus(Qt::OtherFocusReason);
}

void TForm::done(int result) {
    if (QWidget* focus = focusWidget(); focus && !focusFirstAlways_) lastFocus_ = focus;
    QDialog::done(result);
}

void TForm::reject() { done(kResultCancel); }

void TForm::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            if (auto* focused = qobject_cast<QAbstractButton*>(focusWidget()))
                focused->click();
            else
                press(firstButton(&TBitBtn::isDefaultButton));
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (modifiers == Qt::NoModifier) {
            press(firstButton(&TBitBtn::isCancelButton));
            event->accept();
            return;
        }
        break;
    default:
        // Letters reach the window only when the focused control did not take them.
        if (modifiers == Qt::NoModifier && event->text().size() == 1 && event->text().at(0).isLetterOrNumber()) {
            const QChar letter = event->text().at(0).toLower();
            for (const auto& button : buttons_) {
                if (!button || !button->isEnabled() || !button->isVisibleTo(this)) continue;
                const QString text = button->text();
                const qsizetype amp = text.indexOf('&');
                if (amp >= 0 && amp + 1 < text.size() && text.at(amp + 1) != '&' && text.at(amp + 1).toLower() == letter) {
                    button->click();
                    event->accept();
                    return;
                }
            }
        }
        break;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

TPanel::TPanel(QWidget* parent, Bevel outer, Bevel inner) : QFrame(parent), outer_(outer), inner_(inner) {}

void TPanel::setColour(const QColor& colour) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    // The face colour is fixed, so is the text on it: the design's dark text, also under a dark
    // desktop palette, whose light text would hardly show on the light faces.
    palette.setColor(QPalette::WindowText, kPanelTextColour);
    setPalette(palette);
    setAutoFillBackground(true);
}

void TPanel::setBevels(Bevel outer, Bevel inner) {
    outer_ = outer;
    inner_ = inner;
    update();
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (onResize) onResize();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    QRect rect = this->rect();
    auto bevel = [&](Bevel kind) {
        if (kind == Bevel::None) return;
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        const QColor topLeft = kind == Bevel::Raised ? light : dark;
        const QColor bottomRight = kind == Bevel::Raised ? dark : light;
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    };
    bevel(outer_);
    bevel(inner_);
}

// ---------------------------------------------------------------------------------------------

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) { setCursor(Qt::SplitHCursor); }

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) lastX_ = int(event->globalPosition().x());
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int x = int(event->globalPosition().x());
    if (x != lastX_ && onDrag) onDrag(x - lastX_);
    lastX_ = x;
}

// ---------------------------------------------------------------------------------------------

TShadowLabel::TShadowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap()) flags |= Qt::TextWordWrap;
    // The text sits one pixel in from the top-left corner so that its shadow fits inside the label.
    const QRect textRect = contentsRect().adjusted(1, 1, 0, 0);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawText(textRect.translated(-1, -1), flags, text());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(textRect, flags, text());
}

// ---------------------------------------------------------------------------------------------

namespace {

// The frame an image button shows while it has the keyboard. It lies over the picture, whose
// colours are the same under every desktop palette, so it has fixed colours of its own rather than
// the style's: black dots on white, which stand out on the light face of a normal picture as on
// the dark face of a pressed one.
class ImageButtonFocusFrame final : public QWidget {
public:
    explicit ImageButtonFocusFrame(TImageButton* button) : QWidget(button), button_(button) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect frame = button_->focusFrameRect().adjusted(0, 0, -1, -1);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(frame);
        QPen dots(Qt::black, 1);
        dots.setDashPattern({1, 1});
        painter.setPen(dots);
        painter.drawRect(frame);
    }

private:
    TImageButton* button_;
};

constexpr int kFocusFrameInset = 4;

}  // namespace

TImageButton::TImageButton(const QString& normalName, const QString& pressedName, const QString& normalArt,
                           const QString& pressedArt, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(normalName + "Area");
    setFixedSize(101, 30);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button; a click leaves the keyboard where it was, and so draws no frame.
    setFocusPolicy(Qt::TabFocus);
    // Created second, the normal picture lies on top of the pressed one.
    pressed_ = new QLabel(this);
    pressed_->setObjectName(pressedName);
    pressed_->setGeometry(rect());
    pressed_->setPixmap(Artwork(pressedArt, size()));
    pressed_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pressed_->hide();
    normal_ = new QLabel(this);
    normal_->setObjectName(normalName);
    normal_->setGeometry(rect());
    normal_->setPixmap(Artwork(normalArt, size()));
    normal_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created last, the focus frame lies over both pictures.
    focusFrame_ = new ImageButtonFocusFrame(this);
    focusFrame_->setGeometry(rect());
    focusFrame_->hide();

    // The button's own pressing, by Space or accessibility; the mouse bypasses it (see the mouse
    // handlers) and the window shows the press effect.
    connect(this, &QAbstractButton::pressed, this, &TImageButton::showPressed);
    connect(this, &QAbstractButton::released, this, &TImageButton::showNormal);
    connect(this, &QAbstractButton::clicked, this, &TImageButton::click);
}

QRect TImageButton::focusFrameRect() const {
    return rect().adjusted(kFocusFrameInset, kFocusFrameInset, -kFocusFrameInset, -kFocusFrameInset);
}

void TImageButton::showNormal() {
    normal_->show();
    pressed_->hide();
}

void TImageButton::showPressed() {
    pressed_->show();
    normal_->hide();
}

// The pictures and the focus frame are child widgets; the button itself has nothing to draw.
void TImageButton::paintEvent(QPaintEvent*) {}

void TImageButton::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Return clicks when it goes down, as on a dialog's default button; the repeats of a held
        // key are taken and do nothing, so a long press starts one operation only.
        if (!event->isAutoRepeat()) QAbstractButton::click();
        event->accept();
        return;
    }
    // Space: pressed on the first press, clicked on release, repeats ignored; Escape lets go.
    QAbstractButton::keyPressEvent(event);
}

void TImageButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    focusFrame_->show();
}

void TImageButton::focusOutEvent(QFocusEvent* event) {
    // The base lets go of a press by Space that is under way, without a click.
    QAbstractButton::focusOutEvent(event);
    focusFrame_->hide();
}

// The mouse goes past QAbstractButton's own handling: it only reports, the window shows the effect.
void TImageButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftDown_ = true;
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), at.x(), at.y());
}

void TImageButton::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit mouseMove(at.x(), at.y());
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    // The click may run a whole operation; the button may be gone when it returns.
    QPointer<TImageButton> self(this);
    if (button == Qt::LeftButton && leftDown_) {
        leftDown_ = false;
        if (inside(at.x(), at.y())) emit click();
    }
    if (self) emit mouseUp(button, at.x(), at.y());
}

// ---------------------------------------------------------------------------------------------

namespace {

// A message box placed like every other window of the program: Qt's own placement guesses the
// frame and puts the box above the centre.
class MessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // The box takes its size here, so it is widened and placed after.
        QMessageBox::showEvent(event);
        widen();
        if (!placed_) {
            placed_ = true;
            PlaceCentred(this);
        }
    }

    bool event(QEvent* event) override {
        const bool done = QMessageBox::event(event);
        // Qt sizes the box anew on every layout request.
        if (event->type() == QEvent::LayoutRequest) widen();
        return done;
    }

private:
    void widen() {
        const int needed = captionWidth();
        if (width() < needed) setFixedSize(needed, height());
    }

    // Qt leaves room for the caption as a small title font writes it; a window manager writes it
    // in bold between the window's icon and up to three buttons, and cuts it where it does not
    // fit. The width stays within the screen.
    int captionWidth() const {
        QFont bold = font();
        bold.setBold(true);
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const int wanted = QFontMetrics(bold).horizontalAdvance(windowTitle()) + 5 * titleBar;
        const QScreen* screen = this->screen();
        return screen ? qMin(wanted, screen->availableGeometry().width()) : wanted;
    }

    bool placed_ = false;
};

// A quoted path no wider than this stays on one line of a message box.
constexpr int kWholePathWidth = 360;

// The text with each quoted path that fits on a line kept whole: a word joiner after each "/" in it,
// where lines would otherwise break ("/home/anna/" at the end of one line, "Sicherung.kry" on the
// next). A longer path keeps its places to break.
QString PathsKeptWhole(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QString out;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'"', at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'"', open + 1);
        if (close < 0) break;
        QString quoted = text.mid(open, close - open + 1);
        if (quoted.contains(u'/') && metrics.horizontalAdvance(quoted) <= kWholePathWidth)
            quoted.replace(u'/', QString(u'/') + QChar(0x2060));
        out += text.mid(at, open - at) + quoted;
        at = close + 1;
    }
    return out + text.mid(at);
}

}  // namespace

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) {
    MessageBox box(parent ? parent : DialogParent());
    box.setWindowTitle(caption);
    box.setText(PathsKeptWhole(text, box.font()));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(flags == kFlagsError ? QMessageBox::Critical : QMessageBox::Information);
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (flags == kFlagsQuestion) {
        yes = box.addButton(TBitBtn::caption(TBitBtn::Kind::Yes), QMessageBox::YesRole);
        no = box.addButton(TBitBtn::caption(TBitBtn::Kind::No), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
    } else {
        QPushButton* ok = box.addButton(TBitBtn::caption(TBitBtn::Kind::OK), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();
    if (flags != kFlagsQuestion) return kResultOk;
    return box.clickedButton() == yes ? kResultYes : kResultNo;
}

QString BreakableAtSeparators(QString text) {
    constexpr QChar kBreakHere(0x200B);
    return text.replace(u'/', QString(u'/') + kBreakHere).replace(u'\\', QString(u'\\') + kBreakHere);
}

QString GeneralErrorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
    return message;
}

void ShowGeneralError(const QString& message) {
    ShowMessageBox(DialogParent(), GeneralErrorText(message), kApplicationTitle, kFlagsError);
}

QString OutOfMemoryText() {
    return QCoreApplication::translate("desktop", "Es ist nicht genug Arbeitsspeicher frei, um den Vorgang zu beenden");
}

void ShowEscapedError(const std::exception& error) {
    ShowGeneralError(dynamic_cast<const std::bad_alloc*>(&error) ? OutOfMemoryText() : QString::fromUtf8(error.what()));
}

void SetMainWindow(QWidget* window) { mainWindow = window; }

QWidget* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (mainWindow) return mainWindow;
    return QApplication::activeWindow();
}

}  // namespace rz::ui
