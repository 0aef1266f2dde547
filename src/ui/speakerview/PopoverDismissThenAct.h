#pragma once

#include "core/Clock.h"
#include "core/OneShotTimers.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Holds an action picked in a popover until the popover has closed, so the
// edit it starts never runs under a popup still on screen. The popup's
// `closed` runs the action; when no close is reported within the delay, the
// fallback asks the popup to close and runs it anyway. One per popover kind,
// owned by the view that shows the popover; dropping it drops a waiting
// action unrun. GUI thread.
class PopoverDismissThenAct final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the view that shows the popover")
    Q_PROPERTY(bool isPending READ isPending NOTIFY pendingChanged)
public:
    static constexpr std::chrono::milliseconds kDismissDelay{350};

    explicit PopoverDismissThenAct(TimerSource& timers, QObject* parent = nullptr);
    ~PopoverDismissThenAct() override;

    // An earlier pick still waits: a second pick is to be ignored.
    bool isPending() const { return static_cast<bool>(m_pending); }
    // Holds `action` (dropping one still waiting) and arms a fallback at
    // now + delay. An earlier fallback keeps its own deadline and runs
    // whatever waits then.
    void schedule(std::function<void()> action, std::chrono::milliseconds delay = kDismissDelay);
    // The popup the content shows in, as its content reports it on opening;
    // null is ignored, so the last popup reported stays.
    Q_INVOKABLE void setPopoverWindow(QObject* popup);
    QObject* popoverWindow() const { return m_popoverWindow.data(); }
    // The popup's `closed`: forgets the popup, runs what waits.
    Q_INVOKABLE void popoverDidClose();
    // The fallback's work: while something waits, asks a popup still known
    // to close (`closeRequested`), then runs it.
    void fireFallback();

Q_SIGNALS:
    void pendingChanged();
    // The popup is to be closed if it still shows.
    void closeRequested(QObject* popup);

private:
    void runPending();

    TimerSource& m_timers;
    std::function<void()> m_pending;
    QPointer<QObject> m_popoverWindow;
    // Every armed fallback runs at its own deadline.
    OneShotTimers m_fallbacks;
};
