#include "platform/accessibility/AtspiFocusSearch.h"

#include "core/Log.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"AtspiFocusedElements";

// Bounds of the search through an application's objects, for toolkits that
// cannot be asked for their focused object in one call: a web page or a
// long list can hold many thousands.
constexpr int kMaxApplications = 512;
constexpr int kMaxWindows = 64;
constexpr int kMaxVisited = 2000;
constexpr int kMaxDepth = 40;
constexpr int kMaxChildren = 500;
constexpr qint64 kMaxCallMs = 60000;
// How long after a failed start of libatspi the next one waits.
constexpr std::chrono::seconds kStartSpacing{5};

using SteadyClock = std::chrono::steady_clock;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GText = std::unique_ptr<gchar, GFree>;

// A GError that is cleared when it goes out of scope.
class ErrorSlot {
public:
    ~ErrorSlot() { g_clear_error(&m_error); }
    GError** out() {
        g_clear_error(&m_error);
        return &m_error;
    }
    bool isSet() const { return m_error != nullptr; }

private:
    GError* m_error = nullptr;
};

QString fromUtf8(const gchar* text) {
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

struct AtspiFocusSearch::Impl {
    std::optional<FocusedElement> answer(qint32 processID, SteadyClock::time_point deadline) {
        m_deadline = deadline;
        if (!armCall() || !ensureConnected())
            return std::nullopt;
        if (auto element = stillFocused(processID))
            return element;
        ErrorSlot error;
        const Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop || !armCall())
            return std::nullopt;
        const int applications = std::min(atspi_accessible_get_child_count(desktop.get(), error.out()), kMaxApplications);
        for (int i = 0; i < applications && armCall(); ++i) {
            const Ref<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
            if (!application || !armCall())
                continue;
            const guint owner = atspi_accessible_get_process_id(application.get(), error.out());
            if (error.isSet() || owner != static_cast<guint>(processID))
                continue;
            if (Ref<AtspiAccessible> focused = focusedIn(application.get())) {
                std::optional<FocusedElement> element = describe(focused.get());
                if (element)
                    remember(processID, std::move(focused));
                return element;
            }
        }
        return std::nullopt;
    }

    qint64 millisecondsLeft() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now()).count();
    }

    // Sets the time-out of the next call to what is left of the question's
    // time; false once nothing is left.
    bool armCall() {
        const qint64 left = millisecondsLeft();
        if (left <= 0)
            return false;
        // -1: no extra time for applications that registered a moment ago.
        atspi_set_timeout(static_cast<gint>(std::min<qint64>(left, kMaxCallMs)), -1);
        return true;
    }

    bool ensureConnected() {
        if (m_bus) {
            if (dbus_connection_get_is_connected(m_bus))
                return true;
            logLine(kTag, u"accessibility bus lost"_s);
            disconnect();
            m_unavailableLogged = false;
        }
        // libatspi warns on standard error at every failed start.
        if (SteadyClock::now() < m_nextStart)
            return false;
        const QString missing = accessibilityBusMissing();
        if (!missing.isEmpty()) {
            reportUnavailable(missing);
            return false;
        }
        // Past the check above the bus answers, so libatspi's own, unbounded
        // look-up of its address does too. A failed start must be undone:
        // libatspi aborts the process on any call made while it is started
        // without a bus.
        if (atspi_init() != 0) {
            atspi_exit();
            m_nextStart = SteadyClock::now() + kStartSpacing;
            reportUnavailable(u"connect_failed"_s);
            return false;
        }
        m_bus = dbus_connection_ref(atspi_get_a11y_bus());
        m_unavailableLogged = false;
        logLine(kTag, u"connected to the accessibility bus"_s);
        return true;
    }

    // Why the session offers no accessibility bus right now, in a bounded
    // call; empty when it does (or when the address is given directly).
    QString accessibilityBusMissing() const {
        const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
        if (direct && *direct)
            return {};
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (!session) {
            dbus_error_free(&error);
            return u"no_session_bus"_s;
        }
        dbus_connection_set_exit_on_disconnect(session, FALSE);
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        const int timeout = static_cast<int>(std::clamp<qint64>(millisecondsLeft(), 1, kMaxCallMs));
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(session, call, timeout, &error);
        dbus_message_unref(call);
        QString missing;
        const char* address = nullptr;
        if (!reply) {
            missing = fromUtf8(error.name);
        } else if (!dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID) || !address ||
                   !*address) {
            missing = u"no_address"_s;
        }
        if (reply)
            dbus_message_unref(reply);
        dbus_error_free(&error);
        dbus_connection_close(session);
        dbus_connection_unref(session);
        return missing;
    }

    void reportUnavailable(const QString& reason) {
        if (m_unavailableLogged)
            return;
        m_unavailableLogged = true;
        logLine(kTag, u"no accessibility bus reason=%1; focused elements are not read"_s.arg(reason));
    }

    // The closed connection is not released: libatspi may still hold its
    // own pointer to it, which then keeps naming a disconnected bus.
    void disconnect() {
        m_lastFocused.reset();
        atspi_exit();
        m_bus = nullptr;
    }

    // The element found last time, while its process is asked again and it
    // keeps the focus: one call instead of a search, as a live dictation asks
    // for the same field again and again.
    std::optional<FocusedElement> stillFocused(qint32 processID) {
        if (!m_lastFocused || m_lastFocusedProcess != processID || !armCall())
            return std::nullopt;
        const Ref<AtspiStateSet> states(atspi_accessible_get_state_set(m_lastFocused.get()));
        if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) ||
            atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT)) {
            m_lastFocused.reset();
            return std::nullopt;
        }
        return describe(m_lastFocused.get());
    }

    void remember(qint32 processID, Ref<AtspiAccessible> object) {
        m_lastFocusedProcess = processID;
        m_lastFocused = std::move(object);
    }

    // The application's object with the focused state: its active windows
    // first, then the others.
    Ref<AtspiAccessible> focusedIn(AtspiAccessible* application) {
        ErrorSlot error;
        const int count = std::min(atspi_accessible_get_child_count(application, error.out()), kMaxWindows);
        std::vector<Ref<AtspiAccessible>> active;
        std::vector<Ref<AtspiAccessible>> others;
        for (int i = 0; i < count && armCall(); ++i) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(application, i, error.out()));
            if (!window || !armCall())
                continue;
            const Ref<AtspiStateSet> states(atspi_accessible_get_state_set(window.get()));
            if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED))
                return window;
            const bool isActive = states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE);
            (isActive ? active : others).push_back(std::move(window));
        }
        for (auto* windows : {&active, &others}) {
            for (const Ref<AtspiAccessible>& window : *windows) {
                bool asked = false;
                if (Ref<AtspiAccessible> focused = askCollection(window.get(), asked))
                    return focused;
                if (!asked) {
                    if (Ref<AtspiAccessible> focused = searchTree(window.get()))
                        return focused;
                }
            }
        }
        return nullptr;
    }

    // Toolkits that offer the collection interface find their focused object
    // themselves, in one call. `asked` tells an answer of nothing from a
    // toolkit that could not be asked.
    Ref<AtspiAccessible> askCollection(AtspiAccessible* window, bool& asked) {
        asked = false;
        if (!armCall())
            return nullptr;
        const Ref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
        if (!collection || !armCall())
            return nullptr;
        const Ref<AtspiStateSet> states(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        const Ref<AtspiMatchRule> rule(atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                            ATSPI_Collection_MATCH_NONE, nullptr,
                                                            ATSPI_Collection_MATCH_NONE, nullptr,
                                                            ATSPI_Collection_MATCH_NONE, FALSE));
        ErrorSlot error;
        GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                       1, TRUE, error.out());
        if (!matches)
            return nullptr;
        asked = !error.isSet();
        Ref<AtspiAccessible> focused;
        for (guint i = 0; i < matches->len; ++i) {
            auto* match = g_array_index(matches, AtspiAccessible*, i);
            if (!focused && match)
                focused.reset(match);
            else if (match)
                g_object_unref(match);
        }
        g_array_free(matches, TRUE);
        return focused;
    }

    // Depth first through the shown objects, within the bounds above.
    Ref<AtspiAccessible> searchTree(AtspiAccessible* window) {
        struct Pending {
            Ref<AtspiAccessible> object;
            int depth;
        };
        std::vector<Pending> pending;
        pending.push_back({Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(window))), 0});
        int visited = 0;
        ErrorSlot error;
        while (!pending.empty() && visited < kMaxVisited && armCall()) {
            Pending next = std::move(pending.back());
            pending.pop_back();
            ++visited;
            AtspiAccessible* object = next.object.get();
            if (next.depth > 0) {
                const Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
                if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED))
                    return std::move(next.object);
                if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING))
                    continue;
            }
            if (next.depth >= kMaxDepth || !armCall())
                continue;
            const int children = std::min(atspi_accessible_get_child_count(object, error.out()), kMaxChildren);
            // Pushed last to first, so the first child is looked at first.
            for (int i = children - 1; i >= 0 && armCall(); --i) {
                if (Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(object, i, error.out())})
                    pending.push_back({std::move(child), next.depth + 1});
            }
        }
        return nullptr;
    }

    std::optional<FocusedElement> describe(AtspiAccessible* object) {
        const AtspiObject& base = object->parent;
        if (!base.app || !base.app->bus_name || !base.path || !armCall())
            return std::nullopt;
        FocusedElement element;
        element.busName = fromUtf8(base.app->bus_name);
        element.path = fromUtf8(base.path);
        ErrorSlot error;
        if (const GText role{atspi_accessible_get_role_name(object, error.out())}; role && *role && !error.isSet())
            element.role = fromUtf8(role.get());
        if (!armCall())
            return std::nullopt;
        if (const GText id{atspi_accessible_get_accessible_id(object, error.out())}; id && *id && !error.isSet())
            element.identifier = fromUtf8(id.get());
        if (!armCall())
            return std::nullopt;
        if (const Ref<AtspiComponent> component{atspi_accessible_get_component_iface(object)}; component && armCall()) {
            AtspiRect* extents = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
            // A negative size is how toolkits say they know no geometry.
            if (extents && !error.isSet() && extents->width >= 0 && extents->height >= 0) {
                element.position = QPointF(extents->x, extents->y);
                element.size = QSizeF(extents->width, extents->height);
            }
            if (extents)
                g_boxed_free(ATSPI_TYPE_RECT, extents);
        }
        return element;
    }

    // The deadline of the question being answered.
    SteadyClock::time_point m_deadline;
    DBusConnection* m_bus = nullptr;
    SteadyClock::time_point m_nextStart;
    bool m_unavailableLogged = false;
    qint32 m_lastFocusedProcess = 0;
    Ref<AtspiAccessible> m_lastFocused;
};

AtspiFocusSearch::AtspiFocusSearch() : m_impl(std::make_unique<Impl>()) {}

AtspiFocusSearch::~AtspiFocusSearch() = default;

std::optional<FocusedElement> AtspiFocusSearch::focusedElement(qint32 processID,
                                                              std::chrono::steady_clock::time_point deadline) {
    return m_impl->answer(processID, deadline);
}
