// The small set of controls every window of the program is built from: forms with modal results,
// glyph buttons of the standard kinds, bevelled panels, labels with a highlight shadow, and the
// program's message boxes.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <exception>
#include <functional>

namespace rz::ui {

// The colours the window design uses.
inline const QColor kHeaderColour(240, 202, 166);
inline const QColor kColumnColour(192, 220, 192);
inline const QColor kMaroon(128, 0, 0);
inline const QColor kPanelTextColour(0, 0, 0);

// The application title: the caption of the general error display. The desktop entry names the
// task-bar entry; window captions carry no suffix.
inline const QString kApplicationTitle = QStringLiteral("Zoz Ozodevev 2.0");

// The maker of the program, as the windows name it.
inline const QString kMakerWebAddress = QStringLiteral("https://www.rozired.example/");
inline const QString kMakerMail = QStringLiteral("info@rozired.example");

// Asks the desktop to open the maker's web address; a failure is not reported.
void OpenMakerWebAddress();

// The locale of the program's language, in which numbers, sizes and dates are shown: German
// (Germany); for English the desktop's own locale where it is an English one (en_GB keeps its
// dates), else American English.
QLocale ProgramLocale();

// A font of the design. The design names Windows fonts; InstallFontSubstitutes() maps them to
// what a Linux desktop has, so the sizes stay close to the designed ones.
QFont DesignFont(const QString& family, int pointSize, bool bold = false);
void InstallFontSubstitutes();
// The windows are laid out for Arial's metrics. Where a wider font stands in (DejaVu Sans, when
// Liberation Sans is missing), FitTextWidth narrows label's font, down to three quarters of its
// width, until its text fits width pixels: the whole text when it stays on one line, its widest word
// when the label wraps. A text that fits keeps its font as it is.
void FitTextWidth(QLabel* label, int width);

// text with a place to break the line after each "/" and "\" (an invisible zero-width space), so
// that a path wraps at its separators.
QString BreakableAtSeparators(QString text);

// A picture of the program's artwork (":/name.svg") rendered at exactly size.
QPixmap Artwork(const QString& name, QSize size);
QIcon ArtworkIcon(const QString& name);

// Puts a window, about to be shown, at the centre of the screen's available area by its frame (the
// client area sits below the title bar, so the window as a whole is centred). Until the window
// system has framed it, the frame of the main window stands in; if the frame turns out otherwise,
// the window is centred anew once shown, unless it was moved meanwhile.
void PlaceCentred(QWidget* window);

// A push button with a glyph. Standard kinds fix caption, glyph, modal result and the default or
// cancel role; a custom button sets them itself.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { Custom, OK, Cancel, Yes, No };

    explicit TBitBtn(Kind kind, QWidget* parent);
    TBitBtn(const QString& caption, QWidget* parent);

    Kind kind() const { return kind_; }
    int modalResult() const { return modalResult_; }
    void setModalResult(int result) { modalResult_ = result; }
    bool isDefaultButton() const { return default_; }
    bool isCancelButton() const { return cancel_; }
    void setDefaultButton(bool on);
    void setCancelButton(bool on) { cancel_ = on; }
    void setGlyph(const QString& artworkName);

    // The caption of a standard kind, as the program's message boxes name their buttons too.
    static QString caption(Kind kind);

private:
    Kind kind_ = Kind::Custom;
    int modalResult_ = 0;
    bool default_ = false;
    bool cancel_ = false;
};

// The base of every secondary window. It behaves like a dialog of the platform the program was
// designed for:
// - showModal() returns the modal result: that of the button pressed, the one set by done(), or
//   Cancel (2) for the close box;
// - Return presses the focused button, else the first default button in button order; Escape
//   presses the first cancel button; a window without such a button ignores the key;
// - a letter key presses the button with that underlined letter when the focused control does not
//   take letters itself (Alt+letter always does);
// - the window is placed (centred, or at its designed position) on its first showing only, and
//   each showing puts the focus back where it was when the window was last closed.
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent, Qt::WindowFlags flags = {});

    int showModal();
    int modalResult() const { return result(); }

    // Buttons in the order the window's keys search them (the order of creation).
    void addButton(TBitBtn* button);
    const QList<QPointer<TBitBtn>>& buttons() const { return buttons_; }

    // The control that gets the focus on the first showing (default: first in tab order).
    void setFirstFocus(QWidget* widget) { firstFocus_ = widget; }
    // Whether each showing starts at that control, not where the focus was at closing: for a window
    // whose fields are all emptied before it is shown again.
    void setFocusFirstOnEveryShowing(bool on) { focusFirstAlways_ = on; }
    // Where the window goes on its first showing; unset means the centre of the screen.
    void setDesignedPosition(QPoint position) { designedPosition_ = position; hasDesignedPosition_ = true; }
    bool wasPlaced() const { return placed_; }

    void setVisible(bool visible) override;
    void done(int result) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TBitBtn* firstButton(bool (TBitBtn::*role)() const) const;
    void press(TBitBtn* button);

    QList<QPointer<TBitBtn>> buttons_;
    QPointer<QWidget> firstFocus_;
    QPointer<QWidget> lastFocus_;
    QPoint designedPosition_;
    bool hasDesignedPosition_ = false;
    bool placed_ = false;
    bool shownBefore_ = false;
    bool focusFirstAlways_ = false;
};

// A panel with the two bevels of the design and a face colour of its own.
class TPanel : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { None, Raised, Lowered };

    explicit TPanel(QWidget* parent, Bevel outer = Bevel::Raised, Bevel inner = Bevel::None);
    // A face colour of its own, and the dark text colour for the labels on it.
    void setColour(const QColor& colour);
    void setBevels(Bevel outer, Bevel inner);
    // Called after every change of size, before the children are laid out again.
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Bevel outer_;
    Bevel inner_;
};

// A bar between two panels that the user drags; reports how far it was dragged.
class TSplitter : public QWidget {
    Q_OBJECT
public:
    explicit TSplitter(QWidget* parent);
    std::function<void(int dx)> onDrag;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int lastX_ = 0;
};

// A label whose text has a one-pixel shadow in the highlight colour, up and to the left.
class TShadowLabel : public QLabel {
    Q_OBJECT
public:
    explicit TShadowLabel(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An image button: a normal picture on top of a pressed one at the same place. The button itself
// takes the mouse, so it keeps the mouse grab whichever picture is showing; it reports the raw
// events and the window decides what is shown (the press effect of the main window).
//
// It is a button to the keyboard and to accessibility as well. Tab reaches it, and the mouse
// leaves the keyboard where it was (tab focus only); while it has the keyboard a dotted frame lies
// over the picture. Space presses it, showing the pressed picture, and clicks on release; Return
// and Enter click at once; a held key's repeats click nothing more. Accessibility sees a push
// button whose press action clicks. Every click, by mouse, key or accessibility, comes as click().
class TImageButton : public QAbstractButton {
    Q_OBJECT
public:
    // normalName names the normal picture ("GoBtn2"), pressedName the pressed one ("GoBtn2Down").
    TImageButton(const QString& normalName, const QString& pressedName, const QString& normalArt,
                 const QString& pressedArt, QWidget* parent);

    QLabel* normal() const { return normal_; }
    QLabel* pressed() const { return pressed_; }
    void showNormal();
    void showPressed();
    // The test of a press effect: whether (x, y), relative to the normal picture, lies inside it.
    bool inside(int x, int y) const { return x >= 0 && x < normal_->width() && y >= 0 && y < normal_->height(); }
    // The focus frame's place, a little inside the picture's edge.
    QRect focusFrameRect() const;

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);
    // The left button released inside after it was pressed here (comes before its mouseUp), or a
    // click by key or accessibility. As a signal it hides QAbstractButton::click(), which ends
    // here too.
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* normal_;
    QLabel* pressed_;
    QWidget* focusFrame_;
    bool leftDown_ = false;
};

// A modal message box. flags 16: OK with the error icon; 64: OK with the information icon;
// 68: "&Ja" and "&Nein" with the information icon. Returns 6 for "&Ja", 7 for "&Nein" (also
// Escape and the close box of a question), 1 for OK.
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags);

// The application's general error display: the application title as caption, the error icon, and
// the text with a full stop added when its last character sorts after ".".
QString GeneralErrorText(const QString& message);
void ShowGeneralError(const QString& message);
// An error that escaped an operation, for that display: its own message, but in the program's
// language where the library's is an English word (memory ran out).
void ShowEscapedError(const std::exception& error);
QString OutOfMemoryText();

// The window that owns the message boxes shown now: the active modal window, else the main window,
// else the active window.
QWidget* DialogParent();
void SetMainWindow(QWidget* window);

}  // namespace rz::ui
