/*
 * Paints what the sheen model has worked out and runs the animation that moves its band. The
 * setters store a value and, once the component is complete, pass it to the model; the model
 * answers with signals that either ask for a repaint or rebuild the sweep. The sweep's animation
 * writes m_bandX and asks for a repaint at each step, and paint() reads that position together
 * with the model's colours and geometry. Nothing reaches the model before componentComplete(), so
 * it does not work from half-set properties.
 */
#include "ui/qml/design/WorkingCardSheenItem.h"

#include "core/Clock.h"
#include "ui/design/DesignMotion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Rounds to the nearest millisecond, where a plain cast would cut off: 0.0006 s gives 0.6 and so
// 1, not 0.
int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

} // namespace

WorkingCardSheenItem::WorkingCardSheenItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), m_model(QtTimerSource::shared()) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAcceptTouchEvents(false);
    setAntialiasing(true);
    m_bandX = m_model.geometry().sweepFrom;
    connect(&m_model, &WorkingCardSheenModel::colorsChanged, this, [this] { update(); });
    connect(&m_model, &WorkingCardSheenModel::geometryChanged, this, [this] { update(); });
    connect(&m_model, &WorkingCardSheenModel::cornerRadiusChanged, this, [this] { update(); });
    connect(&m_model, &WorkingCardSheenModel::sweepRestarted, this, &WorkingCardSheenItem::rebuildSweep);
}

// Ends the animation while m_model and m_bandX still exist; left as a mere child, it would last
// until the QObject base is destroyed, after these members.
WorkingCardSheenItem::~WorkingCardSheenItem() {
    dropSweep();
}

void WorkingCardSheenItem::setAnimates(bool animates) {
    if (animates == m_animates)
        return;
    m_animates = animates;
    Q_EMIT animatesChanged();
    pushUpdate();
}

void WorkingCardSheenItem::setIncreasedContrast(bool increased) {
    if (increased == m_increasedContrast)
        return;
    m_increasedContrast = increased;
    Q_EMIT increasedContrastChanged();
    pushUpdate();
}

// The look goes to the model by its own call, so this setter does not use pushUpdate().
void WorkingCardSheenItem::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    if (isComponentComplete())
        m_model.setDark(dark);
}

void WorkingCardSheenItem::setCornerRadius(double radius) {
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    Q_EMIT cornerRadiusChanged();
    pushUpdate();
}

// The base call comes first because it makes isComponentComplete() true. The model then gets the
// look, the flags and radius, and last the size, which catches up on all that the setters and
// geometryChange() held back.
void WorkingCardSheenItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    m_model.setDark(m_dark);
    m_model.update(m_animates, m_increasedContrast, m_cornerRadius);
    m_model.layout(size());
}

// A mere move keeps the layout, as the model works in the item's own coordinates; only a new size
// reaches it.
void WorkingCardSheenItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (isComponentComplete() && newGeometry.size() != oldGeometry.size())
        m_model.layout(newGeometry.size());
}

void WorkingCardSheenItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change != ItemSceneChange || !isComponentComplete())
        return;
    if (!value.window) {
        // Off screen nothing needs the sweep; it is built again on return.
        dropSweep();
        m_model.sweepRemoved();
    } else {
        m_model.layout(size());
    }
}

void WorkingCardSheenItem::pushUpdate() {
    if (isComponentComplete())
        m_model.update(m_animates, m_increasedContrast, m_cornerRadius);
}

// Deleting the group clears the QPointer, so a second call, say from the destructor after the item
// left its window, returns at the first test.
void WorkingCardSheenItem::dropSweep() {
    if (!m_sweep)
        return;
    m_sweep->stop();
    delete m_sweep.data();
}

// Runs each time the model restarts its sweep. The old group goes first, so two animations never
// write m_bandX at once. With no sweep the band is put back at its start position and nothing is
// left running.
void WorkingCardSheenItem::rebuildSweep() {
    dropSweep();
    const std::optional<WorkingCardSheenSweep>& sweep = m_model.sweep();
    m_bandX = sweep ? sweep->from : m_model.geometry().sweepFrom;
    update();
    if (!sweep)
        return;
    auto* group = new QSequentialAnimationGroup(this);
    auto* pass = new QVariantAnimation(group);
    pass->setStartValue(sweep->from);
    pass->setEndValue(sweep->to);
    pass->setDuration(milliseconds(sweep->passSeconds));
    pass->setEasingCurve(easeInOutCurve());
    connect(pass, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_bandX = value.toDouble();
        update();
    });
    group->addAnimation(pass);
    // The pause fills the rest of the cycle: a pass of 1.5 s in a cycle of 4 s gives 1500 ms of
    // movement and 2500 ms of rest. Both are rounded before subtracting, so one loop lasts exactly
    // the rounded cycle. The cycle must not be shorter than the pass.
    group->addPause(milliseconds(sweep->cycleSeconds) - milliseconds(sweep->passSeconds));
    group->setLoopCount(-1);
    m_sweep = group;
    group->start();
}

void WorkingCardSheenItem::paint(QPainter* painter) {
    const std::optional<WorkingCardSheenColors>& colors = m_model.colors();
    const WorkingCardSheenGeometry& geometry = m_model.geometry();
    if (!colors || geometry.dimFrame.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(geometry.dimFrame, m_model.cornerRadius(), m_model.cornerRadius());
    painter->setClipPath(outline);

    painter->fillRect(geometry.dimFrame, colors->dim);

    const QRectF gloss = geometry.reflectionFrame;
    QLinearGradient reflection(gloss.topLeft(), gloss.bottomRight());
    // Spreads the colours evenly from corner to corner: three of them sit at 0, 0.5 and 1. It
    // takes at least two, as a single one would divide zero by zero.
    for (std::size_t i = 0; i < colors->reflection.size(); ++i)
        reflection.setColorAt(static_cast<double>(i) / (colors->reflection.size() - 1), colors->reflection[i]);
    painter->fillRect(gloss, reflection);

    if (!m_model.isBandVisible())
        return;
    const QSizeF bandSize = geometry.bandSize;
    // Centred on the origin so that the rotation below turns the band about its own middle: a band
    // 40 wide and 100 high starts at -20, -50.
    const QRectF band(-bandSize.width() / 2, -bandSize.height() / 2, bandSize.width(), bandSize.height());
    QLinearGradient light(band.left(), 0, band.right(), 0);
    for (std::size_t i = 0; i < colors->band.size(); ++i)
        light.setColorAt(kSheenBandLocations[i], colors->band[i]);
    // Move first, then rotate: m_bandX then runs along the card's horizontal, whereas the other
    // order would slide the band along its tilted axis. The clip was set before both and stays on
    // the card's outline.
    painter->translate(m_bandX, geometry.bandCenterY);
    painter->rotate(kSheenBandAngleDegrees);
    painter->fillRect(band, light);
}
