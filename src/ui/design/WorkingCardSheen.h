#pragma once

#include "core/Clock.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

// The sheen over a note card that is being worked on: a dim over the whole
// card, a gloss at its top and a soft light band sweeping diagonally across
// it, pass after pass. This is what it looks like and when its sweep starts
// again; the view that draws it only follows.

// The band's slant, its width before the slant, how fast it travels, and the
// rest after each pass.
inline constexpr double kSheenBandAngleDegrees = 18;
inline constexpr double kSheenBandWidth = 240;
inline constexpr double kSheenBandSpeed = 520;
inline constexpr double kSheenPauseSeconds = 1.2;
// The gloss covers at most this much of the card's top.
inline constexpr double kSheenReflectionMaxHeight = 160;
inline constexpr double kSheenDefaultCornerRadius = 10;

// Where the band's seven colour stops sit across its width, and how strong
// each is relative to the band's peak.
inline constexpr std::array<double, 7> kSheenBandLocations{0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1};
inline constexpr std::array<double, 7> kSheenBandProfile{0, 0.25, 0.6, 1.0, 0.6, 0.25, 0};

struct WorkingCardSheenColors {
    QColor dim;
    // From the card's top-left corner to the bottom-right of the gloss, at
    // 0, 0.5 and 1.
    std::array<QColor, 3> reflection;
    // At kSheenBandLocations.
    std::array<QColor, 7> band;

    bool operator==(const WorkingCardSheenColors&) const = default;
};

// c = 1.5 with increased contrast, else 1; every alpha is capped at 1.
WorkingCardSheenColors workingCardSheenColors(bool dark, bool increasedContrast);

// The layers' frames for a card of the given size, in the card's coordinates
// (origin top-left). The band is a rectangle of bandSize turned by
// kSheenBandAngleDegrees about its centre, which sits at (x, bandCenterY)
// with x travelling from sweepFrom to sweepTo.
struct WorkingCardSheenGeometry {
    QRectF dimFrame;
    QRectF reflectionFrame;
    QSizeF bandSize;
    double bandCenterY = 0;
    // The band's resting x: off the card's leading edge.
    double sweepFrom = 0;
    double sweepTo = 0;
    // One pass at kSheenBandSpeed, and one pass with its rest.
    double passSeconds = 0;
    double cycleSeconds = 0;

    bool operator==(const WorkingCardSheenGeometry&) const = default;
};

WorkingCardSheenGeometry workingCardSheenGeometry(QSizeF size);

// One running sweep, repeated forever: x from `from` to `to` over
// passSeconds along the ease-in-ease-out curve, then a rest until
// cycleSeconds.
struct WorkingCardSheenSweep {
    double from = 0;
    double to = 0;
    double passSeconds = 0;
    double cycleSeconds = 0;

    bool operator==(const WorkingCardSheenSweep&) const = default;
};

// The sheen's state: its inputs from the view tree, the colours applied and
// the sweep running. GUI thread.
//
// A desktop window on X11 tells nobody when a live resize ends, so a width
// change while a sweep runs is taken as the start of a resize: the running
// sweep goes on across the card's old width, and the sweep starts again
// once, when the width has held still for kResizeSettleDelay.
class WorkingCardSheenModel final : public QObject {
    Q_OBJECT
public:
    // Longer than the gap between two frames of a slow drag (a window
    // manager sends a configure event every frame or two) and short enough
    // that the new sweep follows the release without a visible wait.
    static constexpr std::chrono::milliseconds kResizeSettleDelay{250};

    explicit WorkingCardSheenModel(TimerSource& timers, QObject* parent = nullptr);
    ~WorkingCardSheenModel() override;

    // From the view tree: whether the band moves (not under reduce motion),
    // whether contrast is increased, and the card's corner radius. A change
    // of either flag, or the first call, recolours and starts the sweep again.
    void update(bool animates, bool increasedContrast, double cornerRadius);
    // The appearance the card is drawn in changed: recolours, and the
    // running sweep goes on.
    void setDark(bool dark);
    // A layout pass at the card's current size.
    void layout(QSizeF size);
    // The view dropped the running sweep (it left its window); the next
    // layout builds it again.
    void sweepRemoved();

    bool animates() const { return m_animates; }
    bool increasedContrast() const { return m_increasedContrast; }
    bool isDark() const { return m_dark; }
    double cornerRadius() const { return m_cornerRadius; }
    QSizeF size() const { return m_size; }
    const WorkingCardSheenGeometry& geometry() const { return m_geometry; }
    // None until the first update.
    const std::optional<WorkingCardSheenColors>& colors() const { return m_colors; }
    bool isBandVisible() const { return m_bandVisible; }
    // None when no sweep runs (reduce motion, or a card of no area).
    const std::optional<WorkingCardSheenSweep>& sweep() const { return m_sweep; }
    // The size the running sweep was built for.
    QSizeF animatedSize() const { return m_animatedSize; }
    // Whether the sweep must be built again: the width moved by more than
    // half a point since it was built (height alone does not count), or it
    // should be running and is not.
    bool needsRestart() const;
    // Whether a width change is waiting to settle.
    bool isSettlingResize() const { return m_settle != nullptr; }

Q_SIGNALS:
    void colorsChanged();
    void geometryChanged();
    void cornerRadiusChanged();
    // The sweep was removed and, where sweep() has one, started again.
    void sweepRestarted();

private:
    void applyColors();
    void restartAnimation();
    void resizeSettled();

    TimerSource& m_timers;
    bool m_animates = true;
    bool m_increasedContrast = false;
    bool m_dark = false;
    double m_cornerRadius = kSheenDefaultCornerRadius;
    QSizeF m_size{0, 0};
    QSizeF m_animatedSize{0, 0};
    bool m_bandVisible = true;
    WorkingCardSheenGeometry m_geometry;
    std::optional<WorkingCardSheenColors> m_colors;
    std::optional<WorkingCardSheenSweep> m_sweep;
    std::unique_ptr<TimerSource::Timer> m_settle;
};
