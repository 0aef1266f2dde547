/*
 * Serves transcript rows to a QML list and turns a complete new list into small model changes, so
 * that the view can keep the items of rows that stay. setEntries takes a short path when the old
 * rows are an unchanged prefix by key, and otherwise goes through rearrange. Both use applyInPlace
 * to take over row contents and signal visible differences. Identity comes from the key alone; the
 * row equality decides what counts as changed.
 */
#include "ui/meetingpanel/MiniSegmentRowViewModel.h"

#include "ui/meetingpanel/LivePanelSpeakerLabel.h"

#include <QSet>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

MiniSegmentRowViewModel::MiniSegmentRowViewModel(QObject* parent) : QAbstractListModel(parent) {}

int MiniSegmentRowViewModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MiniSegmentRowViewModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MiniSegmentRow& row = m_entries[index.row()].row;
    switch (role) {
    case KeyRole:
        return m_entries[index.row()].key.toString(QUuid::WithoutBraces);
    case TimeTextRole:
        return timeText(row.segment);
    case ShowsSpeakerRole:
        return row.showSpeakerLabel;
    case SpeakerTextRole:
        return LivePanelSpeakerLabel{row.segment.speaker}.text();
    case DotToneRole:
        return static_cast<int>(LivePanelSpeakerLabel::dot(row.segment.speaker).tone);
    case PaletteIndexRole:
        return LivePanelSpeakerLabel::dot(row.segment.speaker).paletteIndex;
    case SegmentTextRole:
        return row.segment.text;
    case IsSilenceRole:
        return isSilence(row.segment.text);
    case AccessibleTextRole: {
        // What the row shows, in reading order, as one element.
        QString spoken = timeText(row.segment);
        if (row.showSpeakerLabel)
            spoken += u", "_s + LivePanelSpeakerLabel{row.segment.speaker}.text();
        return QString(spoken + u", "_s + row.segment.text);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MiniSegmentRowViewModel::roleNames() const {
    return {{KeyRole, "rowKey"},
            {TimeTextRole, "timeText"},
            {ShowsSpeakerRole, "showSpeakerLabel"},
            {SpeakerTextRole, "speakerText"},
            {DotToneRole, "dotTone"},
            {PaletteIndexRole, "paletteIndex"},
            {SegmentTextRole, "segmentText"},
            {IsSilenceRole, "isSilence"},
            {AccessibleTextRole, "accessibleText"}};
}

QString MiniSegmentRowViewModel::timeText(const TranscriptSegment& segment) {
    // Negative, infinite and NaN starts are not passed to the formatter; a copy with start 0 is
    // formatted instead, leaving the stored segment as it was.
    if (std::isfinite(segment.startTime) && segment.startTime >= 0)
        return segment.formattedTimestamp();
    TranscriptSegment atStart = segment;
    atStart.startTime = 0;
    return atStart.formattedTimestamp();
}

bool MiniSegmentRowViewModel::isSilence(const QString& text) {
    return text == u"(silence)";
}

void MiniSegmentRowViewModel::emitChanged(qsizetype first, qsizetype last) {
    Q_EMIT dataChanged(index(int(first)), index(int(last)));
}

void MiniSegmentRowViewModel::setEntries(QList<Entry> entries) {
    const int before = count();
    // A growing list keeps every row where it was and adds rows at its end:
    // then the rows are only compared in place, without looking any up.
    const qsizetype common = std::min(m_entries.size(), entries.size());
    qsizetype kept = 0;
    while (kept < common && m_entries[kept].key == entries[kept].key)
        ++kept;
    // True when the old rows all kept their places, also when the model was empty. From A B to A B
    // C, `kept` is 2 and row 2 is inserted. From A B to A, `kept` is 1 of 2, so the removal goes
    // to rearrange.
    if (kept == m_entries.size()) {
        applyInPlace(entries, kept);
        if (kept < entries.size()) {
            beginInsertRows({}, int(kept), int(entries.size() - 1));
            for (qsizetype at = kept; at < entries.size(); ++at)
                m_entries.append(std::move(entries[at]));
            endInsertRows();
        }
    } else {
        rearrange(std::move(entries));
    }
    // Compares totals, so a replacement of rows that leaves the same number emits no countChanged.
    if (count() != before)
        Q_EMIT countChanged();
}

void MiniSegmentRowViewModel::applyInPlace(QList<Entry>& entries, qsizetype rows) {
    qsizetype changedFirst = -1;
    qsizetype changedLast = -1;
    for (qsizetype at = 0; at < rows; ++at) {
        // Compared before the move below overwrites the old row. The new row is taken over even
        // when equal, since fields outside the equality may differ.
        const bool shownChanged = !(m_entries[at].row == entries[at].row);
        m_entries[at].row = std::move(entries[at].row);
        // Changed rows 2, 3 and 5 give two signals: row 4 ends the run 2 to 3, and the check after
        // the loop sends 5 to 5.
        if (shownChanged) {
            if (changedFirst < 0)
                changedFirst = at;
            changedLast = at;
        } else if (changedFirst >= 0) {
            emitChanged(changedFirst, changedLast);
            changedFirst = changedLast = -1;
        }
    }
    if (changedFirst >= 0)
        emitChanged(changedFirst, changedLast);
}

// Example: from A B C D to C A E D. B is removed, leaving A C D; C moves from 1 to 0, giving C A
// D; A stays; E is inserted at 2; D is already in place.
void MiniSegmentRowViewModel::rearrange(QList<Entry> entries) {
    QSet<QUuid> kept;
    kept.reserve(entries.size());
    for (const Entry& entry : std::as_const(entries))
        kept.insert(entry.key);

    // Rows that went, from the end so that the earlier indices hold, one
    // range per run.
    for (qsizetype at = m_entries.size() - 1; at >= 0;) {
        if (kept.contains(m_entries[at].key)) {
            --at;
            continue;
        }
        qsizetype first = at;
        while (first > 0 && !kept.contains(m_entries[first - 1].key))
            --first;
        beginRemoveRows({}, int(first), int(at));
        m_entries.remove(first, at - first + 1);
        endRemoveRows();
        at = first - 1;
    }

    // Then the new order, position by position: a row in its place stays,
    // one found later is moved up, one not there yet is inserted (a run of
    // new rows as one range); at the end the rows are compared in place.
    QSet<QUuid> present;
    present.reserve(m_entries.size());
    for (const Entry& entry : std::as_const(m_entries))
        present.insert(entry.key);
    for (qsizetype at = 0; at < entries.size();) {
        const QUuid& wanted = entries[at].key;
        if (!present.contains(wanted)) {
            qsizetype end = at + 1;
            while (end < entries.size() && !present.contains(entries[end].key))
                ++end;
            beginInsertRows({}, int(at), int(end - 1));
            // Copied, not moved: applyInPlace reads `entries` again at the end and would otherwise
            // take over emptied rows.
            for (qsizetype i = at; i < end; ++i)
                m_entries.insert(i, entries[i]);
            endInsertRows();
            at = end;
            continue;
        }
        if (m_entries[at].key != wanted) {
            // The search needs no bound. `wanted` is among the present keys, and the positions
            // before `at` hold other keys, so it must lie further on. This relies on the keys
            // being unique.
            qsizetype from = at + 1;
            while (m_entries[from].key != wanted)
                ++from;
            // For a move upwards, Qt's destination row equals the final index, so `at` serves both
            // this call and QList::move.
            beginMoveRows({}, int(from), int(from), {}, int(at));
            m_entries.move(from, at);
            endMoveRows();
        }
        ++at;
    }
    // Both lists now have the same keys in the same order. Rows inserted above compare equal to
    // their source, so they raise no dataChanged.
    applyInPlace(entries, entries.size());
}
