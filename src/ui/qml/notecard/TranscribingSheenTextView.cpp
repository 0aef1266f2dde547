/*
 * Turns the properties of a sheen text into text colours, band opacities and an implicit size, and
 * drives the model that times the sweep. A setter ignores an equal value; otherwise it stores the
 * new one, emits its signal and works out again what depends on it. The sweep model is fed only
 * once the component is complete. Its sweep is read back through getters, and each restart is
 * passed on as signals.
 */
#include "ui/qml/notecard/TranscribingSheenTextView.h"

#include <cmath>
#include <limits>

namespace {

// Rounds to the nearest millisecond: 0.0166 seconds gives 17, where a plain cast would give 16.
int milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000));
}

} // namespace

// The maximum width starts at infinity, so it limits nothing until one is set.
TranscribingSheenTextView::TranscribingSheenTextView(QQuickItem* parent)
    : QQuickItem(parent),
      m_sweep(QtTimerSource::shared()),
      m_maxWidth(std::numeric_limits<double>::infinity()),
      m_bandAlphas(styleFor(m_preset).bandAlphas) {
    // sweepChanged goes first, so whoever follows the sweep's values has the new ones by the time
    // sweepRestarted arrives.
    connect(&m_sweep, &TranscribingSheenSweepModel::sweepRestarted, this, [this] {
        Q_EMIT sweepChanged();
        Q_EMIT sweepRestarted();
    });
}

TranscribingSheenTextView::~TranscribingSheenTextView() = default;

// Any preset other than ToolbarLabel gets the card body's style.
const TranscribingSheenStyle& TranscribingSheenTextView::styleFor(Preset preset) {
    return preset == ToolbarLabel ? TranscribingSheenStyle::toolbarLabel() : TranscribingSheenStyle::cardBody();
}

void TranscribingSheenTextView::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    updateImplicitSize();
}

void TranscribingSheenTextView::setStyle(Preset preset) {
    if (preset == m_preset)
        return;
    m_preset = preset;
    Q_EMIT styleChanged();
    // The opacities depend on both the preset and the contrast setting. Here bandChanged follows
    // even when they come out equal, unlike in applyBandColors().
    m_bandAlphas = styleFor(m_preset).effectiveBandAlphas(m_increasedContrast);
    Q_EMIT bandChanged();
    refreshTextColors();
    updateImplicitSize();
    // Before completion the model is left alone; componentComplete() hands it whichever preset is
    // set by then.
    if (isComponentComplete())
        m_sweep.setStyle(styleFor(m_preset));
}

void TranscribingSheenTextView::setMaxWidth(double width) {
    if (width == m_maxWidth)
        return;
    m_maxWidth = width;
    Q_EMIT maxWidthChanged();
    updateImplicitSize();
}

void TranscribingSheenTextView::setProposedWidth(double width) {
    if (width == m_proposedWidth)
        return;
    m_proposedWidth = width;
    Q_EMIT proposedWidthChanged();
    updateImplicitSize();
}

// Motion affects the text's colours as well as the sweep, so both are brought up to date.
void TranscribingSheenTextView::setAnimatesSheen(bool animates) {
    if (animates == m_animatesSheen)
        return;
    m_animatesSheen = animates;
    Q_EMIT animatesSheenChanged();
    refreshTextColors();
    pushViewTree();
}

void TranscribingSheenTextView::setSweepsRightToLeft(bool rightToLeft) {
    if (rightToLeft == m_sweepsRightToLeft)
        return;
    m_sweepsRightToLeft = rightToLeft;
    Q_EMIT sweepsRightToLeftChanged();
    pushViewTree();
}

void TranscribingSheenTextView::setIncreasedContrast(bool increased) {
    if (increased == m_increasedContrast)
        return;
    m_increasedContrast = increased;
    Q_EMIT increasedContrastChanged();
    // The running sweep goes on: only the band's and the text's colours change.
    applyBandColors();
    refreshTextColors();
}

void TranscribingSheenTextView::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    refreshTextColors();
}

void TranscribingSheenTextView::setPrimaryColor(const QColor& color) {
    if (color == m_primaryColor)
        return;
    m_primaryColor = color;
    Q_EMIT primaryColorChanged();
    refreshTextColors();
}

void TranscribingSheenTextView::setSecondaryColor(const QColor& color) {
    if (color == m_secondaryColor)
        return;
    m_secondaryColor = color;
    Q_EMIT secondaryColorChanged();
    refreshTextColors();
}

// The model's sweep is an optional that is empty while nothing runs, so this getter and the four
// after it check first and answer 0 then.
double TranscribingSheenTextView::sweepFromX() const {
    return isSweeping() ? m_sweep.sweep()->fromX : 0;
}

double TranscribingSheenTextView::sweepToX() const {
    return isSweeping() ? m_sweep.sweep()->toX : 0;
}

double TranscribingSheenTextView::sweepBandWidth() const {
    return isSweeping() ? m_sweep.sweep()->bandWidth : 0;
}

int TranscribingSheenTextView::sweepMilliseconds() const {
    return isSweeping() ? milliseconds(m_sweep.sweep()->sweepSeconds) : 0;
}

int TranscribingSheenTextView::pauseMilliseconds() const {
    return isSweeping() ? milliseconds(m_sweep.sweep()->pauseSeconds()) : 0;
}

// The order matters: the model starts out as not in a window, so style, motion and width are taken
// in without starting a sweep. moveToWindow() comes last and starts one sweep with all of them
// settled; calling it earlier would start sweeps that the next call throws away.
void TranscribingSheenTextView::componentComplete() {
    QQuickItem::componentComplete();
    refreshTextColors();
    updateImplicitSize();
    m_sweep.setStyle(styleFor(m_preset));
    m_sweep.update(m_animatesSheen, m_sweepsRightToLeft);
    m_sweep.layout(width());
    m_sweep.moveToWindow(window() != nullptr);
}

void TranscribingSheenTextView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The sweep depends on the width alone, so a change of height or position is not passed on. A
    // width set before completion is not lost, as componentComplete() reads it.
    if (isComponentComplete() && newGeometry.width() != oldGeometry.width())
        m_sweep.layout(newGeometry.width());
}

void TranscribingSheenTextView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // The item's window is null here when it leaves a scene, which stops the sweep.
    if (change == ItemSceneChange && isComponentComplete())
        m_sweep.moveToWindow(value.window != nullptr);
}

void TranscribingSheenTextView::refreshTextColors() {
    const TranscribingSheenTextColors colors = styleFor(m_preset).resolveTextColors(
        m_primaryColor, m_secondaryColor, m_dark, m_animatesSheen, m_increasedContrast);
    // Compares the resolved colours, not the inputs: a new secondary colour that the current state
    // does not use causes no signal.
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT textColorsChanged();
}

void TranscribingSheenTextView::applyBandColors() {
    const QList<qreal> alphas = styleFor(m_preset).effectiveBandAlphas(m_increasedContrast);
    if (alphas == m_bandAlphas)
        return;
    m_bandAlphas = alphas;
    Q_EMIT bandChanged();
}

// A negative proposed width stands for no proposal, while 0 is a real one: -1 is passed on as
// nothing, 0 as 0 and 120 as 120. Where the item has no width of its own set, the new implicit
// width becomes its width and reaches the sweep model through geometryChange().
void TranscribingSheenTextView::updateImplicitSize() {
    const std::optional<double> proposal =
        m_proposedWidth < 0 ? std::nullopt : std::optional<double>(m_proposedWidth);
    const QSizeF size = styleFor(m_preset).sizeThatFits(m_text, proposal, m_maxWidth);
    setImplicitSize(size.width(), size.height());
}

// Does nothing before completion, when componentComplete() still has to pass both values on.
void TranscribingSheenTextView::pushViewTree() {
    if (isComponentComplete())
        m_sweep.update(m_animatesSheen, m_sweepsRightToLeft);
}
