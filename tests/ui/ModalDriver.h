// Answers modal windows from a test: each step waits until the active modal window is the one it
// expects and then acts on it, while the code under test sits in that window's message loop.
// A modal window that no step matches and that stays in front for kPatienceMs fails the test,
// naming the step that did not come and the window in front, and every modal window is closed so
// that the code under test returns; so is any modal window that comes after a failed check.
#pragma once

#include <QApplication>
#include <QList>
#include <QPalette>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QMessageBox;

namespace rz::testing {

class ModalDriver : public QObject {
    Q_OBJECT
public:
    ModalDriver();

    static constexpr int kPatienceMs = 10000;

    // Adds a step: when a modal window for which match() holds is active, act() runs on it.
    void expect(const QString& what, std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act);
    // A step for a window of class T.
    template <typename T>
    void expect(const QString& what, std::function<void(T*)> act) {
        expect(what, [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
               [act](QWidget* w) { act(qobject_cast<T*>(w)); });
    }
    // A step for a message box with this caption; act gets the box.
    void expectMessage(const QString& caption, std::function<void(QMessageBox*)> act);
    // A message box with this caption, answered with the button of this text.
    void answerMessage(const QString& caption, const QString& button);

    // Steps not taken yet, and what was seen: one line per step taken ("Fehler: <text>").
    int pending() const { return int(steps_.size()); }
    QStringList seen;
    QString pendingNames() const;

private:
    void poll();
    // After a failed check: drops the remaining steps and closes every modal window.
    void closeEverything();

    struct Step {
        QString what;
        std::function<bool(QWidget*)> match;
        std::function<void(QWidget*)> act;
    };
    QList<Step> steps_;
    QTimer timer_;
    QWidget* acting_ = nullptr;
    // The modal window in front and since when.
    QPointer<QWidget> front_;
    QElapsedTimer inFront_;
};

// The button of a message box or dialog whose text is text.
QAbstractButton* ButtonWithText(QWidget* window, const QString& text);

// The rows a list shows, top to bottom, as their texts.
QStringList ShownRows(const QAbstractItemView* view);

// A dark desktop palette, as dark themes set it, over base.
QPalette DarkPalette(QPalette base);
// Gives the application palette to every widget at once.
void UsePalette(const QPalette& palette);

// Records the addresses the program asks the desktop to open, instead of opening them.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace rz::testing
