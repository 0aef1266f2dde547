#pragma once

#include "SubtitleSearchHighlight.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// The rules of one row of the video page's cue list: what it shows in each
// state, what a click asks of the page, what the screen reader is offered,
// and how its text is coloured. The row owns no cue data. Pure; any thread.

struct SubtitleSegmentEditRowState {
    bool isActive = false;
    bool isEditing = false;
    bool isHovered = false;
};

// The hover fill and the pencil button: only over a row not being edited.
bool showsSubtitleRowHoverFill(const SubtitleSegmentEditRowState& state);
bool showsSubtitleRowEditButton(const SubtitleSegmentEditRowState& state);
// Save needs something other than blanks and line breaks in the draft.
bool canSaveSubtitleDraft(const QString& editedText);

enum class SubtitleRowIntent { seek, beginEditing };
// What a click of `clickCount` (1 or 2) on the row asks for: the single-click
// recogniser runs beside the double-click one, so a double click also seeks.
// An edited row takes no clicks of its own.
QList<SubtitleRowIntent> subtitleRowIntentsForClick(int clickCount, bool isEditing);

struct SubtitleRowAccessibility {
    // One element combining its children, with the button trait; else a
    // container of separate elements.
    bool isCombinedButton = false;
    bool defaultActionSeeks = false;
    QStringList customActions;
    bool operator==(const SubtitleRowAccessibility&) const = default;
};
SubtitleRowAccessibility subtitleRowAccessibility(bool isEditing);

// The colours of a cue text: its foreground, whether the playing band runs
// behind the whole text, and each search mark with its own background and the
// plain text colour (also inside the playing cue). UTF-16 code units.
struct SubtitleCueTextMark {
    SearchTextQuery::Range range;
    QColor background;
    QColor foreground;
    // The selected match, in the stronger shade.
    bool isCurrent = false;
    bool operator==(const SubtitleCueTextMark&) const = default;
};
struct SubtitleCueTextStyle {
    QColor foreground;
    bool playbackBand = false;
    QList<SubtitleCueTextMark> marks;
    bool operator==(const SubtitleCueTextStyle&) const = default;
};
QColor subtitleSearchMarkBackground(bool isCurrent, bool dark);
SubtitleCueTextStyle subtitleCueTextStyle(const QString& text, bool isActive,
                                          const QList<SubtitleSearchHighlight::Mark>& marks, bool dark);
