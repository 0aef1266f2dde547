/*
 * Gives the views of the small controls their texts, their symbol colours and the part of a long
 * text worth laying out. For a colour, actionIconSymbolTint first picks a token and an opacity,
 * then actionIconSymbolColor resolves them for the light or dark appearance.
 */
#include "ui/notecard/NoteCardControls.h"

#include "state/TranslationFailureText.h"
#include "ui/notecard/NoteCardControlTexts.h"
#include "ui/notecard/NoteCardControlsHighlight.h"

#include <QFontInfo>

#include <algorithm>

ControlTint actionIconSymbolTint(const ActionIconButtonState& state) {
    if (state.isDisabled)
        return {ColorToken::secondaryText, 0.4};
    if (state.isDestructive)
        return {state.isHovered ? ColorToken::errorRed : ColorToken::secondaryText, 1};
    if (state.isActive || state.isHovered)
        return {ColorToken::primaryText, 1};
    return {ColorToken::secondaryText, 1};
}

QString TranslationFailureKindValue::message() const {
    return m_kind ? translationFailureKindMessage(*m_kind) : QString();
}

bool TranslationFailureKindValue::offersRetry() const {
    // m_kind is tested before it is read, so a value with no failure set offers no retry.
    return m_kind && translationFailureOffersRetry(*m_kind);
}

NoteCardControls::NoteCardControls(QObject* parent) : QObject(parent) {}

QString NoteCardControls::stopTranscriptionHelp() const {
    return NoteCardControlTexts::kStopTranscription.text();
}

QString NoteCardControls::retryTitle() const {
    return NoteCardControlTexts::kRetry.text();
}

QString NoteCardControls::translatingText() const {
    return NoteCardControlTexts::kTranslating.text();
}

QString NoteCardControls::viewFullTranscriptText() const {
    return NoteCardControlTexts::kViewFullTranscript.text();
}

QString NoteCardControls::leadingShownText(const QString& text, int lineLimit, double lineWidth, const QFont& font,
                                           int widenings) const {
    if (lineLimit <= 0)
        return text;
    // A size given in points is known here in pixels. Twice as much for each
    // widening, and never so much that the budget overflows: the whole text
    // is held long before.
    const qsizetype perLine = charactersPerLine(lineWidth, QFontInfo(font).pixelSize()) << std::clamp(widenings, 0, 24);
    // The budget covers one line beyond the limit. At a width of 300, a 15 pixel font, one
    // widening and a limit of 3, perLine is 80 doubled to 160 and the budget 160 * 4 = 640
    // characters; a fourth line break ends the text sooner.
    return text.first(shownTextLength(text, lineLimit, perLine * (qsizetype(lineLimit) + 1)));
}

QColor NoteCardControls::actionIconSymbolColor(bool isActive, bool isDisabled, bool isDestructive, bool isHovered,
                                               bool dark) const {
    // The braces fill the members by position and all four are bool, so a changed order here or in
    // ActionIconButtonState would still compile but mix up the states.
    const ControlTint tint = actionIconSymbolTint({isActive, isDisabled, isDestructive, isHovered});
    return withOpacity(colorToken(tint.token).resolved(dark), tint.opacity);
}
