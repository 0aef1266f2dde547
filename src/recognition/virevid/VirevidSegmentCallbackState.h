#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class VirevidRuntime;
struct VirevidCppContext;
struct VirevidCppState;

// Called on the GUI thread with (segment index, segment total, text,
// (t0, t1)); the index and total count every segment accumulated before the
// current window, the times are in 10 ms units on the whole input's
// timeline.
using VirevidSegmentCallback =
    std::function<void(int index, int total, const QString& text, std::pair<qint64, qint64> times)>;

// The run's CallbackState: carries the segment callback of one transcription
// from the library's decoding thread to the GUI thread. Installed before a
// run that feeds a live preview, cancelled at that run's end; a cancelled
// one never calls its callback again, so it serves one run only.
//
// Every field is read and written under its lock, which is never held while
// calling out. Owned by shared pointers: queued deliveries keep it alive.
class VirevidSegmentCallbackState final : public std::enable_shared_from_this<VirevidSegmentCallbackState> {
public:
    struct Item {
        int index = 0;
        int total = 0;
        QString text;
        qint64 t0 = 0;
        qint64 t1 = 0;
        bool operator==(const Item&) const = default;
    };

    // `markMainThreadAlive` tells the main-thread watchdog that the GUI
    // thread runs; called at the start of every delivery. May be empty.
    static std::shared_ptr<VirevidSegmentCallbackState> make(VirevidRuntime& runtime, VirevidSegmentCallback callback,
                                                             std::function<void()> markMainThreadAlive = {});

    // The run's end: deliveries still queued are dropped from now on.
    void cancel();
    bool isCancelled() const;
    // The engine object going away: no late delivery may call the callback.
    void clearCallback();
    // The current window: its start in 10 ms units and the number of
    // segments accumulated before it. Both 0 when a run finishes.
    void setWindow(qint64 offsetMs10, int baseSegmentIndex);

    // The library's new-segment callback (decoding thread): copies the
    // `newSegments` newest segments of the state and queues them for the GUI
    // thread without waiting for it.
    void onNewSegments(VirevidCppState* state, int newSegments);
    // GUI thread: hands the items to the callback, unless the run has ended.
    void deliver(const std::vector<Item>& items);

private:
    VirevidSegmentCallbackState(VirevidRuntime& runtime, VirevidSegmentCallback callback,
                                std::function<void()> markMainThreadAlive);

    VirevidRuntime& m_runtime;
    const std::function<void()> m_markMainThreadAlive;

    mutable std::mutex m_lock;
    VirevidSegmentCallback m_callback;
    bool m_cancelled = false;
    qint64 m_offsetMs10 = 0;
    int m_baseSegmentIndex = 0;
};

// Given to the library as its new_segment_callback, with the callback state
// as the user data. Never throws and never blocks on the GUI thread.
void virevidNewSegmentCallback(VirevidCppContext* context, VirevidCppState* state, int newSegments, void* userData);

// The GUI-thread task that the callback queues.
void deliverSegments(const std::shared_ptr<VirevidSegmentCallbackState>& callbackState,
                     const std::vector<VirevidSegmentCallbackState::Item>& items);
