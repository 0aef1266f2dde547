#pragma once

#include "core/Clock.h"
#include "ui/notecard/TranscribingSheenStyle.h"

#include <QObject>

#include <memory>
#include <optional>

// When a sheen text's band sweeps: it runs while the text is in a window,
// wider than 0 and reduce motion is off, and every start begins a new sweep
// from its first position. GUI thread.
//
// A desktop window on X11 tells nobody when a live resize ends, so a width
// change of half a point or more while a sweep runs is taken as a resize:
// the running sweep goes on across the old width and starts again once the
// width has held still for the working-card sheen's settle delay. With no
// sweep running a width change starts one at once.
class TranscribingSheenSweepModel final : public QObject {
    Q_OBJECT
public:
    explicit TranscribingSheenSweepModel(TimerSource& timers, QObject* parent = nullptr);
    ~TranscribingSheenSweepModel() override;

    // A change of style starts the sweep again with the new band.
    void setStyle(const TranscribingSheenStyle& style);
    // From the view tree: the band moves unless reduce motion is on, and
    // sweeps leftwards in a right-to-left layout. Either change starts the
    // sweep again.
    void update(bool animatesSheen, bool sweepsRightToLeft);
    // The text moved into a window (true) or out of it; either way the sweep
    // starts again, or stops outside a window.
    void moveToWindow(bool inWindow);
    // A layout at the text's current width.
    void layout(double width);

    bool animatesSheen() const { return m_animatesSheen; }
    bool sweepsRightToLeft() const { return m_sweepsRightToLeft; }
    // None while no sweep runs, and the sheen layer is hidden.
    const std::optional<TranscribingSheenSweep>& sweep() const { return m_sweep; }
    // The width the running sweep was built for; -1 while none runs.
    double animatedWidth() const { return m_animatedWidth; }
    // How many sweeps have started.
    int restartCount() const { return m_restartCount; }
    bool isSettlingResize() const { return m_settle != nullptr; }

Q_SIGNALS:
    // The sweep was removed and, where sweep() has one, started again.
    void sweepRestarted();

private:
    bool widthMovedFromSweep() const;
    void restartSheenAnimation();
    void waitForResizeToSettle();
    void resizeSettled();

    TimerSource& m_timers;
    TranscribingSheenStyle m_style = TranscribingSheenStyle::cardBody();
    bool m_animatesSheen = true;
    bool m_sweepsRightToLeft = false;
    bool m_inWindow = false;
    double m_width = 0;
    double m_animatedWidth = -1;
    int m_restartCount = 0;
    std::optional<TranscribingSheenSweep> m_sweep;
    std::unique_ptr<TimerSource::Timer> m_settle;
};
