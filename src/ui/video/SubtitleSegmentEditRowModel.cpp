/*
 * Turns one row's inputs into what the row draws and what the screen reader hears. Each setter
 * goes through assign, which stores the value, rebuilds the cached text colours and mark ranges,
 * and then signals the change. The labels, button visibility and accessibility answers are not
 * cached; they are worked out from the inputs whenever they are read.
 */
#include "SubtitleSegmentEditRowModel.h"

#include "SubtitleCueClock.h"
#include "SubtitleCueRowTexts.h"
#include "SubtitleSegmentEditRow.h"
#include "core/GraphemeClusters.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A code-unit range of the text as user-perceived characters: from the
// character holding its start to the first one past its end.
QVariantMap characterRange(const QList<qsizetype>& boundaries, const SearchTextQuery::Range& range) {
    // With boundaries {0, 1, 3, 4} and a range of start 2 and length 1, upper_bound finds index 2
    // and one step back gives character 1, while lower_bound for 3 gives end 2. A range starting
    // inside a character thus covers that whole character.
    const auto startAt = std::upper_bound(boundaries.cbegin(), boundaries.cend(), range.start);
    const auto endAt = std::lower_bound(boundaries.cbegin(), boundaries.cend(), range.start + range.length);
    // A start before the first boundary would give -1, and an end past the last boundary would
    // give one index too many, so both are held in range.
    const qsizetype start = std::max<qsizetype>(0, startAt - boundaries.cbegin() - 1);
    const qsizetype end = std::min<qsizetype>(endAt - boundaries.cbegin(), boundaries.size() - 1);
    return {{u"start"_s, start}, {u"end"_s, end}};
}

} // namespace

// Styles once up front, because setters skip equal values and a row left at its defaults would
// otherwise have no text colour.
SubtitleSegmentEditRowModel::SubtitleSegmentEditRowModel(QObject* parent) : QObject(parent) { restyle(); }

// The cached styling is rebuilt before the signal, so a handler of changed() reads values that
// match the new input.
template <typename T>
void SubtitleSegmentEditRowModel::assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    restyle();
    Q_EMIT changed();
}

void SubtitleSegmentEditRowModel::setText(const QString& text) { assign(m_text, text); }
void SubtitleSegmentEditRowModel::setStartTime(double seconds) { assign(m_startTime, seconds); }
void SubtitleSegmentEditRowModel::setEndTime(double seconds) { assign(m_endTime, seconds); }
void SubtitleSegmentEditRowModel::setIsActive(bool active) { assign(m_isActive, active); }
void SubtitleSegmentEditRowModel::setIsEditing(bool editing) {
    // Repeats the check in assign, which does not report whether it changed anything; without it,
    // setting true twice would ask for focus twice.
    if (editing == m_isEditing) return;
    assign(m_isEditing, editing);
    if (editing)
        QMetaObject::invokeMethod(this, &SubtitleSegmentEditRowModel::focusEditorRequested, Qt::QueuedConnection);
}
void SubtitleSegmentEditRowModel::setIsHovered(bool hovered) { assign(m_isHovered, hovered); }
void SubtitleSegmentEditRowModel::setHasKeyboardFocus(bool focused) { assign(m_hasKeyboardFocus, focused); }
void SubtitleSegmentEditRowModel::setMarks(const QVariantList& marks) { assign(m_marks, marks); }
void SubtitleSegmentEditRowModel::setDark(bool dark) { assign(m_dark, dark); }
void SubtitleSegmentEditRowModel::setEditedText(const QString& text) { assign(m_editedText, text); }

void SubtitleSegmentEditRowModel::restyle() {
    QList<SubtitleSearchHighlight::Mark> marks;
    for (const QVariant& entry : std::as_const(m_marks)) {
        const QVariantMap mark = entry.toMap();
        const qsizetype start = mark.value(u"start"_s).toLongLong();
        const qsizetype end = mark.value(u"end"_s).toLongLong();
        // A mark carries an end, the styling takes a length: {start 4, end 9} becomes start 4,
        // length 5.
        marks.append({{start, end - start}, mark.value(u"isCurrent"_s).toBool()});
    }
    const SubtitleCueTextStyle style = subtitleCueTextStyle(m_text, m_isActive, marks, m_dark);
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(m_text);
    m_textColor = style.foreground;
    // Boundaries include both ends of the text, so the last index is the character count. Without
    // a band the range is the empty 0 to 0.
    m_playbackRange = {{u"start"_s, 0}, {u"end"_s, style.playbackBand ? boundaries.size() - 1 : 0}};
    m_searchMarks.clear();
    m_currentSearchMarks.clear();
    m_searchMarkTextColor = QColor();
    for (const SubtitleCueTextMark& mark : style.marks) {
        (mark.isCurrent ? m_currentSearchMarks : m_searchMarks).append(characterRange(boundaries, mark.range));
        // One text colour serves both mark lists, so the last mark's foreground is the one kept.
        m_searchMarkTextColor = mark.foreground;
    }
}

QString SubtitleSegmentEditRowModel::timeLabel() const {
    return subtitleCueTimeLabel(m_startTime, m_endTime, m_isEditing);
}

QColor SubtitleSegmentEditRowModel::currentSearchMarkColor() const {
    return subtitleSearchMarkBackground(true, m_dark);
}

bool SubtitleSegmentEditRowModel::showsHoverFill() const {
    return showsSubtitleRowHoverFill({m_isActive, m_isEditing, m_isHovered});
}

bool SubtitleSegmentEditRowModel::showsEditButton() const {
    // Focus counts as hover here but not in showsHoverFill, so the keyboard brings up the pencil
    // without the fill.
    return showsSubtitleRowEditButton({m_isActive, m_isEditing, m_isHovered || m_hasKeyboardFocus});
}

bool SubtitleSegmentEditRowModel::canSave() const { return canSaveSubtitleDraft(m_editedText); }

bool SubtitleSegmentEditRowModel::accessibleButton() const {
    return subtitleRowAccessibility(m_isEditing).isCombinedButton;
}

// The combined element reads as its children do: the time, then the text.
QString SubtitleSegmentEditRowModel::accessibleLabel() const {
    const QString time = timeLabel();
    return m_text.isEmpty() ? time : time + u", "_s + m_text;
}

QVariantList SubtitleSegmentEditRowModel::accessibleActions() const {
    QVariantList actions;
    // Each action gets the same id; only the name differs.
    for (const QString& name : subtitleRowAccessibility(m_isEditing).customActions)
        actions.append(QVariantMap{{u"id"_s, QString::fromLatin1(kEditActionId)}, {u"name"_s, name}});
    return actions;
}

QString SubtitleSegmentEditRowModel::editSubtitleText() const { return SubtitleCueRowTexts::kEditSubtitle.text(); }
QString SubtitleSegmentEditRowModel::cancelText() const { return SubtitleCueRowTexts::kCancel.text(); }
QString SubtitleSegmentEditRowModel::saveText() const { return SubtitleCueRowTexts::kSave.text(); }
