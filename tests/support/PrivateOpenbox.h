#pragma once

#include "platform/xcb/XcbConnection.h"
#include "support/HangBound.h"
#include "support/SpinUntil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Openbox managing the display, ready once it manages a window of ours.
// Windows mapped while it still starts up may be dropped unmanaged, so the
// probe is mapped again until it shows in the client list.
class PrivateOpenbox {
public:
    explicit PrivateOpenbox(const QString& display) : m_x(display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(kHangBoundMs))
            return;
        const xcb_atom_t clients = m_x.atom("_NET_CLIENT_LIST");
        const xcb_window_t probe = xcb_generate_id(m_x.get());
        xcb_create_window(m_x.get(), XCB_COPY_FROM_PARENT, probe, m_x.root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        QDeadlineTimer mapAgain(0);
        m_ready = spinUntil([&] {
            if (m_x.cardinals(m_x.root(), clients, XCB_ATOM_WINDOW).contains(probe))
                return true;
            if (mapAgain.hasExpired()) {
                xcb_unmap_window(m_x.get(), probe);
                xcb_map_window(m_x.get(), probe);
                xcb_flush(m_x.get());
                mapAgain.setRemainingTime(250);
            }
            return false;
        });
        // The probe had the focus: once it has gone, the server hands the
        // focus back to the root, and Openbox, when it sees that, moves it
        // to a window of its own. Until it has, that late move could take
        // the focus from a window mapped meanwhile. Openbox leaves
        // _NET_ACTIVE_WINDOW naming the gone probe until it next focuses a
        // client: a test that reads the property waits for the window it
        // expects there, never for just any window.
        xcb_destroy_window(m_x.get(), probe);
        m_x.sync();
        m_ready = m_ready && spinUntil([&] {
            if (m_x.cardinals(m_x.root(), clients, XCB_ATOM_WINDOW).contains(probe))
                return false;
            const XcbReply<xcb_get_input_focus_reply_t> focus(
                xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr));
            return focus && focus->focus != probe && focus->focus != XCB_NONE &&
                   focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != m_x.root();
        });
    }
    PrivateOpenbox(const PrivateOpenbox&) = delete;
    PrivateOpenbox& operator=(const PrivateOpenbox&) = delete;
    ~PrivateOpenbox() {
        m_process.terminate();
        if (!m_process.waitForFinished(kHangBoundMs))
            m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }
    bool isReady() const { return m_ready; }

private:
    XcbConnection m_x;
    QProcess m_process;
    bool m_ready = false;
};
