// TProForm: the borderless progress window of an operation, with the button that stops it.
#pragma once

#include <QProgressBar>
#include <atomic>

#include "ui/Controls.h"

namespace rz::ui {

class TProForm : public TForm {
    Q_OBJECT
public:
    explicit TProForm(QWidget* parent = nullptr);

    // Before an operation shows the window: no stop asked for, the button ready.
    void arm();
    // The user asks the operation to stop: "Abbrechen", Escape, closing the window or the main
    // window. The button is taken back, for the operation ends as soon as it can.
    void requestStop();
    bool stopRequested() const { return stop_.load(); }

    void reject() override;

    TPanel* Panel1;
    QProgressBar* ProgressBar1;
    TBitBtn* CancelBtn;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::atomic<bool> stop_{false};
};

extern TProForm* ProForm;

}  // namespace rz::ui
