/*
 * Moves freshly decoded segments from the library's thread to the GUI thread. The library calls
 * the free function with the state object as user data; the object copies the new segments, shifts
 * them by the current window and queues them to the application object, whose thread then runs the
 * delivery. Cancellation is tested both before copying and before delivering, because a run can
 * end while a batch waits in the queue. The window must be set before its segments arrive, since
 * the shift is applied at copying time.
 */
#include "recognition/virevid/VirevidSegmentCallbackState.h"

#include "core/Log.h"
#include "runtimes/virevid/VirevidRuntime.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

VirevidSegmentCallbackState::VirevidSegmentCallbackState(VirevidRuntime& runtime, VirevidSegmentCallback callback,
                                                         std::function<void()> markMainThreadAlive)
    : m_runtime(runtime), m_markMainThreadAlive(std::move(markMainThreadAlive)), m_callback(std::move(callback)) {}

std::shared_ptr<VirevidSegmentCallbackState> VirevidSegmentCallbackState::make(
    VirevidRuntime& runtime, VirevidSegmentCallback callback, std::function<void()> markMainThreadAlive) {
    // The constructor is private, so std::make_shared could not reach it. Shared ownership from
    // the start is what lets shared_from_this() work later.
    return std::shared_ptr<VirevidSegmentCallbackState>(
        new VirevidSegmentCallbackState(runtime, std::move(callback), std::move(markMainThreadAlive)));
}

void VirevidSegmentCallbackState::cancel() {
    std::lock_guard lock(m_lock);
    m_cancelled = true;
}

bool VirevidSegmentCallbackState::isCancelled() const {
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

void VirevidSegmentCallbackState::clearCallback() {
    VirevidSegmentCallback dropped;
    {
        std::lock_guard lock(m_lock);
        // The swap leaves the member empty, which onNewSegments() and deliver() both treat as
        // nothing to call.
        dropped.swap(m_callback);
    }
    // Destroyed outside the lock: whatever it holds may take locks of its own.
}

void VirevidSegmentCallbackState::setWindow(qint64 offsetMs10, int baseSegmentIndex) {
    // Both values change under one lock, so a reader cannot pair the new offset with the old base.
    std::lock_guard lock(m_lock);
    m_offsetMs10 = offsetMs10;
    m_baseSegmentIndex = baseSegmentIndex;
}

void VirevidSegmentCallbackState::onNewSegments(VirevidCppState* state, int newSegments) {
    if (!state || newSegments < 1)
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled || !m_callback)
            return;
    }
    const int count = m_runtime.virevid_full_n_segments_from_state(state);
    // Fewer segments than announced would make the first index below negative.
    if (count < 1 || count - newSegments < 0)
        return;
    qint64 offset = 0;
    int base = 0;
    {
        std::lock_guard lock(m_lock);
        offset = m_offsetMs10;
        base = m_baseSegmentIndex;
    }
    std::vector<Item> items;
    items.reserve(static_cast<std::size_t>(newSegments));
    // The newest segments are the last ones: with a count of 5, 2 new and a base of 10, this reads
    // 3 and 4 and reports them as 13 and 14 of 15.
    for (int i = count - newSegments; i < count; ++i) {
        const char* text = m_runtime.virevid_full_get_segment_text_from_state(state, i);
        if (!text)
            continue;
        // The items are read later on another thread, so each owns a copy of its text rather than
        // the library's pointer. A start of 150 with an offset of 3000 becomes 3150, or 31.5 s.
        items.push_back({i + base, count + base, QString::fromUtf8(text),
                         m_runtime.virevid_full_get_segment_t0_from_state(state, i) + offset,
                         m_runtime.virevid_full_get_segment_t1_from_state(state, i) + offset});
    }
    if (items.empty())
        return;
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return;
    // The queued call keeps this record alive until it has run.
    QMetaObject::invokeMethod(
        application,
        [self = shared_from_this(), items = std::move(items)] { deliverSegments(self, items); },
        Qt::QueuedConnection);
}

void VirevidSegmentCallbackState::deliver(const std::vector<Item>& items) {
    // Signalled before the cancellation test: even a dropped batch shows that the GUI thread is
    // running.
    if (m_markMainThreadAlive)
        m_markMainThreadAlive();
    VirevidSegmentCallback callback;
    {
        std::lock_guard lock(m_lock);
        if (m_cancelled || !m_callback)
            return;
        // Calling a copy outside the lock lets the callback itself use cancel() or clearCallback()
        // without deadlock, and keeps the function alive if the member is emptied meanwhile.
        callback = m_callback;
    }
    for (const Item& item : items)
        callback(item.index, item.total, item.text, {item.t0, item.t1});
}

void virevidNewSegmentCallback(VirevidCppContext*, VirevidCppState* state, int newSegments, void* userData) {
    // The pointer carries no ownership, so a shared pointer elsewhere must keep the object alive
    // while the library can still call.
    auto* const callbackState = static_cast<VirevidSegmentCallbackState*>(userData);
    if (!callbackState)
        return;
    // Nothing may unwind into the library's decoding thread.
    try {
        callbackState->onNewSegments(state, newSegments);
    } catch (const std::exception& error) {
        logLine(u"Virevid"_s, u"segment callback failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"Virevid"_s, u"segment callback failed"_s);
    }
}

void deliverSegments(const std::shared_ptr<VirevidSegmentCallbackState>& callbackState,
                     const std::vector<VirevidSegmentCallbackState::Item>& items) {
    if (!callbackState)
        return;
    // No exception may reach the event loop.
    try {
        callbackState->deliver(items);
    } catch (const std::exception& error) {
        logLine(u"Virevid"_s, u"segment delivery failed: "_s + QString::fromUtf8(error.what()));
    } catch (...) {
        logLine(u"Virevid"_s, u"segment delivery failed"_s);
    }
}
