#pragma once

// A client of its own on an X display that asks another program's window
// whether it is alive, as a window manager does: a _NET_WM_PING client
// message to the window, which its toolkit answers (Qt's xcb plugin on the
// GUI thread, while it handles the window's events) by sending the message
// back to the root window. The answers therefore stop for as long as the
// program's GUI thread is busy; the longest gap between two answers is the
// longest the window could not have reacted to the user.
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class X11WindowPing final : public QObject {
public:
    X11WindowPing(const QString& display, int intervalMs) : m_intervalMs(intervalMs) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_pid = atom("_NET_WM_PID");
        // The answers are sent to the root window for those who follow its
        // structure; its substructure tells of windows that go.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_events = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_events.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
        m_next.setSingleShot(true);
        connect(&m_next, &QTimer::timeout, this, [this] { sendPing(); });
        m_clock.start();
    }
    ~X11WindowPing() override {
        m_events.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    X11WindowPing(const X11WindowPing&) = delete;
    X11WindowPing& operator=(const X11WindowPing&) = delete;

    bool connected() const { return m_connection && !xcb_connection_has_error(m_connection); }
    // Looks for a mapped window of process `processId` (by `_NET_WM_PID`)
    // and, once there is one, pings it: the next ping goes `intervalMs`
    // after each answer.
    void start(qint64 processId) {
        m_processId = processId;
        m_next.start(0);
    }
    // No more pings: an answer that comes later (from a window that took
    // the old one's id) is not counted.
    void stop() {
        m_next.stop();
        m_processId = 0;
        m_window = XCB_WINDOW_NONE;
        ++m_serial;
    }
    // Answers so far, and the time of the last one (ms on the ping's clock).
    int answers() const { return m_answers; }
    std::optional<double> lastAnswerMs() const { return m_lastAnswerMs; }
    double firstAnswerMs() const { return m_firstAnswerMs; }
    // The longest time between two answers, and the longest a ping waited.
    double longestGapMs() const { return m_longestGapMs; }
    double longestRoundTripMs() const { return m_longestRoundTripMs; }
    // Milliseconds on the ping's clock, which started when it was made.
    double nowMs() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e6; }
    // The gaps over 50 ms as (end of the gap, length), in order.
    const std::vector<std::pair<double, double>>& longGaps() const { return m_longGaps; }
    // The longest time between two answers that overlaps [fromMs, toMs]
    // (0 when none does), of the gaps since the last reset.
    double longestGapWithinMs(double fromMs, double toMs) const {
        double longest = 0;
        for (const auto& [endMs, lengthMs] : m_gaps) {
            if (endMs >= fromMs && endMs - lengthMs <= toMs)
                longest = std::max(longest, lengthMs);
        }
        return longest;
    }
    // Forgets the gaps so far: what counts starts now.
    void resetGaps() {
        m_longestGapMs = 0;
        m_longestRoundTripMs = 0;
        m_longGaps.clear();
        m_gaps.clear();
        m_gapFrom = m_lastAnswerMs;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    std::optional<uint32_t> windowPid(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> pid;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }

    bool mapped(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // No window manager runs: the program's windows are the root's children.
    xcb_window_t findWindow() {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        xcb_window_t found = XCB_WINDOW_NONE;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
                if (windowPid(children[i]) == static_cast<uint32_t>(m_processId) && mapped(children[i]))
                    found = children[i];
            }
        }
        std::free(tree);
        return found;
    }

    void sendPing() {
        if (!connected())
            return;
        if (m_window == XCB_WINDOW_NONE) {
            m_window = findWindow();
            if (m_window == XCB_WINDOW_NONE) {
                m_next.start(20);
                return;
            }
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = m_protocols;
        message.data.data32[0] = m_ping;
        message.data.data32[1] = ++m_serial;
        message.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
        m_sentMs = nowMs();
    }

    void readEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                // Every client that follows the root's structure sees every
                // answer: another ping's, whose serial may come to equal this
                // one's, names another window.
                if (message->type == m_protocols && message->data.data32[0] == m_ping &&
                    message->data.data32[1] == m_serial && m_window != XCB_WINDOW_NONE &&
                    message->data.data32[2] == m_window)
                    answered();
            } else if (type == XCB_DESTROY_NOTIFY) {
                const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                if (gone->window == m_window) {
                    m_window = XCB_WINDOW_NONE;
                    if (m_processId != 0)
                        m_next.start(0);
                }
            }
            std::free(event);
        }
    }

    void answered() {
        const double now = nowMs();
        if (m_answers == 0)
            m_firstAnswerMs = now;
        if (m_gapFrom) {
            m_longestGapMs = std::max(m_longestGapMs, now - *m_gapFrom);
            m_gaps.emplace_back(now, now - *m_gapFrom);
            if (now - *m_gapFrom > kLongGapMs)
                m_longGaps.emplace_back(now, now - *m_gapFrom);
        }
        m_longestRoundTripMs = std::max(m_longestRoundTripMs, now - m_sentMs);
        m_gapFrom = now;
        m_lastAnswerMs = now;
        ++m_answers;
        m_next.start(m_intervalMs);
    }

    static constexpr double kLongGapMs = 50;
    std::vector<std::pair<double, double>> m_longGaps;
    // Every gap between two answers, as (end, length).
    std::vector<std::pair<double, double>> m_gaps;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    qint64 m_processId = 0;
    int m_intervalMs = 5;
    uint32_t m_serial = 0;
    double m_sentMs = 0;
    int m_answers = 0;
    double m_firstAnswerMs = 0;
    std::optional<double> m_lastAnswerMs;
    std::optional<double> m_gapFrom;
    double m_longestGapMs = 0;
    double m_longestRoundTripMs = 0;
    QElapsedTimer m_clock;
    QTimer m_next;
    std::unique_ptr<QSocketNotifier> m_events;
};
