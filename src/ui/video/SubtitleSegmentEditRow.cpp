/*
 * Decides how a cue row looks and behaves from the values passed in, keeping no state between
 * calls. Editing overrides the rest of the interaction: it turns off the hover extras, the clicks
 * and the combined accessibility element. The colours are worked out apart from that, from the
 * playing state, the search marks and the dark or light look.
 */
#include "SubtitleSegmentEditRow.h"

#include "SubtitleCueRowTexts.h"
#include "ui/design/DesignColors.h"

namespace {

constexpr double kCurrentMarkOpacityDark = 0.6;
constexpr double kCurrentMarkOpacityLight = 0.55;
constexpr double kMarkOpacityDark = 0.35;
constexpr double kMarkOpacityLight = 0.28;

}  // namespace

bool showsSubtitleRowHoverFill(const SubtitleSegmentEditRowState& state) {
    return state.isHovered && !state.isEditing;
}

bool showsSubtitleRowEditButton(const SubtitleSegmentEditRowState& state) {
    return state.isHovered && !state.isEditing;
}

// The trimmed copy serves only this test; the draft itself is not changed.
bool canSaveSubtitleDraft(const QString& editedText) { return !editedText.trimmed().isEmpty(); }

QList<SubtitleRowIntent> subtitleRowIntentsForClick(int clickCount, bool isEditing) {
    if (isEditing || clickCount < 1) return {};
    if (clickCount == 1) return {SubtitleRowIntent::seek};
    // Seek comes first in the list, and any count above 1 gives the same pair.
    return {SubtitleRowIntent::seek, SubtitleRowIntent::beginEditing};
}

SubtitleRowAccessibility subtitleRowAccessibility(bool isEditing) {
    if (isEditing) return {};
    // The values fill the struct by position, so they must follow the order of its fields.
    return {true, true, {SubtitleCueRowTexts::kEditSubtitle.text()}};
}

QColor subtitleSearchMarkBackground(bool isCurrent, bool dark) {
    const double opacity = isCurrent ? (dark ? kCurrentMarkOpacityDark : kCurrentMarkOpacityLight)
                                     : (dark ? kMarkOpacityDark : kMarkOpacityLight);
    return withOpacity(colorToken(ColorToken::accent).resolved(dark), opacity);
}

SubtitleCueTextStyle subtitleCueTextStyle(const QString& text, bool isActive,
                                          const QList<SubtitleSearchHighlight::Mark>& marks, bool dark) {
    const QColor messageText = colorToken(ColorToken::messageText).resolved(dark);
    SubtitleCueTextStyle style;
    // The playing cue's words take the accent in the dark look, where the
    // band behind them is clear.
    style.foreground =
        isActive ? adaptiveColor(colorToken(ColorToken::messageText).light, colorToken(ColorToken::accent).dark)
                       .resolved(dark)
                 : messageText;
    for (const SubtitleSearchHighlight::Mark& mark : marks) {
        const auto& range = mark.range;
        // Empty ranges and those reaching outside the text are skipped: in a text of 5 units,
        // start 3 with length 2 is kept and with length 3 is dropped.
        if (range.start < 0 || range.length <= 0 || range.start + range.length > text.size()) continue;
        style.marks.append({range, subtitleSearchMarkBackground(mark.isCurrent, dark), messageText, mark.isCurrent});
    }
    // An active cue with an empty text gets no band, though its foreground is still the active
    // one.
    style.playbackBand = isActive && !text.isEmpty();
    return style;
}
