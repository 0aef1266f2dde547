/*
 * Keeps a progress phrase, its reveal and the inputs that decide what a label and its ring show.
 * The setters store a value and signal it, while phrase, visibility and ring mode are computed at
 * each read, so bindings on them refresh only through phraseChanged. updateShown tells the reveal
 * to appear or disappear whenever m_shown flips.
 */
#include "ui/qml/detail/SpeakerToolbarProgressLabelView.h"

#include "core/Clock.h"
#include "ui/detail/DetailTextHelpers.h"
#include "ui/detail/SpeakerProgressReveal.h"

SpeakerToolbarProgressLabelView::SpeakerToolbarProgressLabelView(QQuickItem* parent)
    : QQuickItem(parent), m_timers(&QtTimerSource::shared()) {
    makeReveal();
}

// Defaulted here because the header only forward-declares SpeakerProgressReveal, and the
// unique_ptr needs the full type to delete it.
SpeakerToolbarProgressLabelView::~SpeakerToolbarProgressLabelView() = default;

void SpeakerToolbarProgressLabelView::setText(const QVariant& text) {
    const std::optional<SpeakerProgressText> phase = SpeakerProgressText::fromVariant(text);
    // Compared after parsing, so two variants that read as the same phase change nothing.
    if (phase == m_text)
        return;
    m_text = phase;
    Q_EMIT textChanged();
    m_reveal->setText(m_text);
    Q_EMIT phraseChanged();
}

void SpeakerToolbarProgressLabelView::setProgress(const QVariant& progress) {
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void SpeakerToolbarProgressLabelView::setAllowsText(bool allows) {
    if (allows == m_allowsText)
        return;
    m_allowsText = allows;
    Q_EMIT allowsTextChanged();
    Q_EMIT phraseChanged();
}

void SpeakerToolbarProgressLabelView::setStartsRevealed(bool starts) {
    if (starts == m_startsRevealed)
        return;
    m_startsRevealed = starts;
    Q_EMIT startsRevealedChanged();
    Q_EMIT phraseChanged();
}

bool SpeakerToolbarProgressLabelView::isRevealed() const {
    return m_reveal->isRevealed();
}

bool SpeakerToolbarProgressLabelView::phraseShown() const {
    return speakerLabelShowsPhrase(m_text, m_allowsText, m_reveal->isRevealed(), m_startsRevealed);
}

QString SpeakerToolbarProgressLabelView::phrase() const {
    return m_text ? collapseEllipsisRuns(m_text->localizedText()) : QString();
}

bool SpeakerToolbarProgressLabelView::ringShowsPercent() const {
    return speakerLabelRingShowsPercent(m_text, m_allowsText);
}

void SpeakerToolbarProgressLabelView::setTimerSource(TimerSource& timers) {
    m_timers = &timers;
    makeReveal();
    // The new reveal has not been told to appear. With m_shown left true, updateShown would return
    // early on a visible label and never start it.
    m_shown = false;
    updateShown(window());
    Q_EMIT phraseChanged();
}

void SpeakerToolbarProgressLabelView::componentComplete() {
    QQuickItem::componentComplete();
    updateShown(window());
}

void SpeakerToolbarProgressLabelView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // During a scene change the window comes from the change itself, and it is null when the item
    // leaves its window.
    if (change == ItemSceneChange)
        updateShown(value.window);
    else if (change == ItemVisibleHasChanged)
        updateShown(window());
}

void SpeakerToolbarProgressLabelView::updateShown(QQuickWindow* inWindow) {
    const bool shown = isComponentComplete() && inWindow && isVisible();
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        m_reveal->appear(m_text);
    else
        m_reveal->disappear();
}

void SpeakerToolbarProgressLabelView::makeReveal() {
    m_reveal = std::make_unique<SpeakerProgressReveal>(*m_timers);
    // Seeded before the connection, so a change caused by this call is not passed on as
    // phraseChanged. Replacing the old reveal has already ended its connection.
    m_reveal->setText(m_text);
    connect(m_reveal.get(), &SpeakerProgressReveal::revealedChanged, this,
            &SpeakerToolbarProgressLabelView::phraseChanged);
}
