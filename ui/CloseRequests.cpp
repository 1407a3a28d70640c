/*
 * Watches the raw X11 event stream for the window manager's WM_DELETE_WINDOW message aimed at one
 * window and calls a callback for it, without consuming the event. WatchCloseRequests makes a
 * filter object owned by the window, so the filter and its registration with the application end
 * when the window is destroyed. The two atoms it compares against are looked up once, when it is
 * built. Without XCB support nothing is watched.
 */
#include "ui/CloseRequests.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#ifdef RZ_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace rz::ui {

#ifdef RZ_HAVE_XCB

namespace {

class CloseRequestFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    CloseRequestFilter(QWidget* window, xcb_connection_t* connection, std::function<void()> requested)
        : QObject(window),
          window_(window),
          protocols_(Atom(connection, "WM_PROTOCOLS")),
          deleteWindow_(Atom(connection, "WM_DELETE_WINDOW")),
          requested_(std::move(requested)) {
        qApp->installNativeEventFilter(this);
    }
    ~CloseRequestFilter() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The window may already be gone (the QPointer turns null), and other platforms' event
        // types pass untouched.
        if (eventType != "xcb_generic_event_t" || !window_) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The high bit marks an event sent by another client, as the window manager sends this
        // one; masking it keeps such events.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format == 32 && client->type == protocols_ && client->data.data32[0] == deleteWindow_ &&
            window_->testAttribute(Qt::WA_WState_Created) && client->window == xcb_window_t(window_->winId()))
            requested_();
        // Qt goes on with the request as always.
        return false;
    }

private:
    // Asks the server for the atom's id and waits for the reply, which is malloc'd and freed here;
    // XCB_ATOM_NONE when no reply comes.
    static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    QPointer<QWidget> window_;
    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
    std::function<void()> requested_;
};

}  // namespace

void WatchCloseRequests(QWidget* window, std::function<void()> requested) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    new CloseRequestFilter(window, x11->connection(), std::move(requested));
}

#else

void WatchCloseRequests(QWidget*, std::function<void()>) {}

#endif

}  // namespace rz::ui
