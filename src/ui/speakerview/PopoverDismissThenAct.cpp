#include "ui/speakerview/PopoverDismissThenAct.h"

#include <utility>

PopoverDismissThenAct::PopoverDismissThenAct(TimerSource& timers, QObject* parent)
    : QObject(parent), m_timers(timers) {}

PopoverDismissThenAct::~PopoverDismissThenAct() = default;

void PopoverDismissThenAct::schedule(std::function<void()> action, std::chrono::milliseconds delay) {
    const bool wasPending = isPending();
    m_pending = std::move(action);
    // Each timer goes once it fires and never fires after this object.
    m_fallbacks.start(m_timers, delay, this, [this] { fireFallback(); });
    if (wasPending != isPending())
        Q_EMIT pendingChanged();
}

void PopoverDismissThenAct::setPopoverWindow(QObject* popup) {
    if (popup)
        m_popoverWindow = popup;
}

void PopoverDismissThenAct::popoverDidClose() {
    m_popoverWindow.clear();
    runPending();
}

void PopoverDismissThenAct::fireFallback() {
    if (!isPending())
        return;
    if (QObject* popup = m_popoverWindow.data()) {
        // Closing may report the close at once, which runs the action, and
        // that may end this dismisser's owner.
        const QPointer<PopoverDismissThenAct> self(this);
        Q_EMIT closeRequested(popup);
        if (!self)
            return;
    }
    m_popoverWindow.clear();
    runPending();
}

void PopoverDismissThenAct::runPending() {
    if (!m_pending)
        return;
    const std::function<void()> action = std::exchange(m_pending, nullptr);
    Q_EMIT pendingChanged();
    action();
}
