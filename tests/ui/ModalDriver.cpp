/*
 * Drives modal windows for UI tests. A 10 ms timer calls poll(), which looks at the application's
 * active modal widget and compares it only with the first queued step, so steps are taken strictly
 * in the order they were added. A matching step is removed, its window is recorded in acting_, and
 * its action runs from a zero-delay single shot. Nested modal windows opened by that action are
 * still polled and answered. front_ and inFront_ time any window that no step matches, and
 * closeEverything() ends the test's modal loops.
 */
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

namespace rz::testing {

ModalDriver::ModalDriver() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
}

void ModalDriver::expect(const QString& what, std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
    steps_.append({what, std::move(match), std::move(act)});
    // Calling start() on a running QTimer restarts it, so adding steps while polling is harmless.
    timer_.start();
}

void ModalDriver::expectMessage(const QString& caption, std::function<void(QMessageBox*)> act) {
    expect(
        "message " + caption,
        [caption](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            return box && box->windowTitle() == caption;
        },
        [this, act](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Word joiners keep paths whole on screen; the text is the one given.
            seen.append(box->windowTitle() + ": " + QString(box->text()).remove(QChar(0x2060)));
            act(box);
        });
}

void ModalDriver::answerMessage(const QString& caption, const QString& button) {
    expectMessage(caption, [button](QMessageBox* box) {
        // If no visible button has this text, nothing is clicked and the box stays open. Once the
        // action returns, no step matches the box, so after kPatienceMs poll fails the test.
        if (QAbstractButton* b = ButtonWithText(box, button)) b->click();
    });
}

QString ModalDriver::pendingNames() const {
    QStringList names;
    for (const Step& step : steps_) names.append(step.what);
    return names.join(", ");
}

void ModalDriver::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        // Clearing front_ means the next modal window starts a fresh patience period.
        front_ = nullptr;
        return;
    }
    // The window being answered is left alone until its answer has been given.
    if (modal == acting_) return;
    // Once a check failed, nothing more is expected: whatever comes is closed.
    if (steps_.isEmpty() && QTest::currentTestFailed()) {
        closeEverything();
        return;
    }
    // A different window in front restarts the clock, so each window gets the full kPatienceMs.
    if (modal != front_) {
        front_ = modal;
        inFront_.start();
    }
    if (steps_.isEmpty() || !steps_.first().match(modal)) {
        if (inFront_.hasExpired(kPatienceMs)) {
            // Gives, for example, QMessageBox "Fehler" (class name, then the title in quotes).
            const QString window = QString("%1 \"%2\"").arg(modal->metaObject()->className(), modal->windowTitle());
            const QString message =
                steps_.isEmpty()
                    ? QString("no step expects the window in front: %1").arg(window)
                    : QString("the step \"%1\" did not come within %2 s; in front instead: %3")
                          .arg(steps_.first().what)
                          .arg(kPatienceMs / 1000)
                          .arg(window);
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
            closeEverything();
        }
        return;
    }
    // The step is copied into the lambda below, so it outlives its removal from steps_.
    const Step step = steps_.takeFirst();
    acting_ = modal;
    front_ = nullptr;
    // Acting from a fresh timer call: an answer that opens another modal window blocks there,
    // and this poll must go on meanwhile to answer that one.
    QTimer::singleShot(0, this, [this, step, modal] {
        // The window may have been destroyed between this poll and the single shot. The guard
        // skips act() in that case.
        QPointer<QWidget> window(modal);
        if (window) step.act(window);
        // A nested step may already have replaced acting_ with its own window; that value is kept.
        if (acting_ == modal) acting_ = nullptr;
        // A failed check leaves its window open: close every modal window so the test ends.
        if (QTest::currentTestFailed()) closeEverything();
    });
}

void ModalDriver::closeEverything() {
    steps_.clear();
    while (QWidget* open = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(open))
            dialog->reject();
        else
            open->close();
        // If rejecting or closing leaves the same window active, the loop stops rather than
        // spinning forever.
        if (QApplication::activeModalWidget() == open) break;
    }
}

QAbstractButton* ButtonWithText(QWidget* window, const QString& text) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisible()) return button;
    return nullptr;
}

QStringList ShownRows(const QAbstractItemView* view) {
    QStringList rows;
    const QAbstractItemModel* model = view->model();
    // Reads each top-level row's column-0 display text straight from the model, in model order.
    for (int row = 0; row < model->rowCount(); ++row) rows.append(model->index(row, 0).data().toString());
    return rows;
}

// base is taken by value, so only the roles set below differ from it.
QPalette DarkPalette(QPalette palette) {
    palette.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::PlaceholderText, QColor(0xe0, 0xe0, 0xe0, 0x80));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    palette.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x25));
    palette.setColor(QPalette::Dark, QColor(0x15, 0x15, 0x15));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ToolTipText, QColor(0xe0, 0xe0, 0xe0));
    return palette;
}

void UsePalette(const QPalette& palette) {
    QApplication::setPalette(palette);
    // The widgets take the new palette from posted events.
    QCoreApplication::sendPostedEvents();
}

}  // namespace rz::testing
