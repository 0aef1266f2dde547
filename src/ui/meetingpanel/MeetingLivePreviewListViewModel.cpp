/*
 * Feeds the live preview list from two sources: the feed's settled rows go into the segment row
 * model, the tail's open lines into the tail model. A change in either source runs its refresh
 * method, which updates the model first, then signals a status change if the list became empty or
 * stopped being so, and last asks to follow the new text. The scroll tracker decides whether
 * following leads to a scroll request, using the edges the view reports. The status is not stored
 * but worked out from the phase and both models, so whatever alters it has to emit statusChanged.
 */
#include "ui/meetingpanel/MeetingLivePreviewListViewModel.h"

#include "core/Clock.h"
#include "platform/clipboard/Pasteboard.h"
#include "ui/meetingpanel/LivePanelPhase.h"
#include "ui/meetingpanel/LivePanelSpeakerLabel.h"
#include "ui/meetingpanel/LivePanelTexts.h"
#include "ui/meetingpanel/MeetingLiveListServices.h"
#include "ui/meetingpanel/MeetingLiveListTexts.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A preview row is keyed by its integer identity, spread into a key of the
// row model's form: the same identity, the same key.
QUuid rowKey(qint64 id) {
    // Unsigned, so that the shifts bring in zeros and a negative id keeps its bit pattern.
    const auto bits = static_cast<quint64>(id);
    // All 64 bits go into the key, so different ids never share one. Id 65537 (0x10001) gives 0,
    // 1, 1 for the first three parts.
    return QUuid(static_cast<uint>(bits >> 32), static_cast<ushort>(bits >> 16), static_cast<ushort>(bits), 0, 0,
                 0, 0, 0, 0, 0, 0);
}

} // namespace

MeetingLivePreviewTailModel::MeetingLivePreviewTailModel(QObject* parent) : QAbstractListModel(parent) {}

int MeetingLivePreviewTailModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MeetingLivePreviewTailModel::data(const QModelIndex& index, int role) const {
    // Turns away indexes that are invalid, nested, out of range or from another model, which keeps
    // the subscript below within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MeetingLivePreviewBoard::TailLine& line = m_rows[std::size_t(index.row())].line;
    const SpeakerLabel who = speaker(line.stream);
    switch (role) {
    case TimeTextRole:
        return MeetingLivePreviewBoard::previewTimeLabel(line.start);
    case ShowsSpeakerRole:
        return line.showsSpeaker;
    case SpeakerTextRole:
        return LivePanelSpeakerLabel{who}.text();
    case DotToneRole:
        return static_cast<int>(LivePanelSpeakerLabel::dot(who).tone);
    case PaletteIndexRole:
        return LivePanelSpeakerLabel::dot(who).paletteIndex;
    case InkRole:
        return line.ink;
    case GrayRole:
        return line.gray;
    case AccessibleTextRole: {
        // Read aloud as time, speaker, text, parted by commas; the speaker is left out where the
        // row does not show it either.
        QString spoken = MeetingLivePreviewBoard::previewTimeLabel(line.start);
        if (line.showsSpeaker)
            spoken += u", "_s + LivePanelSpeakerLabel{who}.text();
        return QString(spoken + u", "_s + lineText(line));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingLivePreviewTailModel::roleNames() const {
    return {{TimeTextRole, "timeText"},   {ShowsSpeakerRole, "showSpeakerLabel"},
            {SpeakerTextRole, "speakerText"}, {DotToneRole, "dotTone"},
            {PaletteIndexRole, "paletteIndex"}, {InkRole, "ink"},
            {GrayRole, "gray"},           {AccessibleTextRole, "accessibleText"}};
}

SpeakerLabel MeetingLivePreviewTailModel::speaker(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::microphone ? SpeakerLabel::me() : SpeakerLabel::remote();
}

QString MeetingLivePreviewTailModel::lineText(const MeetingLivePreviewBoard::TailLine& line) {
    // The space is added just between two non-empty parts: "so far" and "so good" give "so far so
    // good", while "so far" alone gets no trailing space.
    if (line.ink.isEmpty() || line.gray.isEmpty())
        return line.ink + line.gray;
    return line.ink + u' ' + line.gray;
}

bool MeetingLivePreviewTailModel::setLines(const std::vector<MeetingLivePreviewBoard::TailLine>& lines) {
    std::vector<MeetingLivePreviewTailRow> rows;
    rows.reserve(lines.size());
    for (const MeetingLivePreviewBoard::TailLine& line : lines)
        rows.push_back({line});
    // False tells the caller that there is no new text to follow.
    if (rows == m_rows)
        return false;
    // A line is keyed by its track, of which there are two: the same tracks
    // in the same order change in place, anything else is laid out anew.
    const bool sameTracks =
        rows.size() == m_rows.size() && std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(),
                                                   [](const MeetingLivePreviewTailRow& a,
                                                      const MeetingLivePreviewTailRow& b) {
                                                       return a.line.stream == b.line.stream;
                                                   });
    if (sameTracks) {
        // Both lists have the same length here. Only rows that differ are announced, so views keep
        // their delegates, and count stays as it was.
        for (std::size_t at = 0; at < rows.size(); ++at) {
            if (rows[at] == m_rows[at])
                continue;
            m_rows[at] = rows[at];
            Q_EMIT dataChanged(index(int(at)), index(int(at)));
        }
        return true;
    }
    // Taken before the reset replaces the rows. Two tracks that swap places reset the model but
    // leave the count at 2, so countChanged stays silent.
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
    return true;
}

MeetingLivePreviewListViewModel::MeetingLivePreviewListViewModel(QObject* parent)
    : QObject(parent), m_rows(new MiniSegmentRowViewModel(this)), m_tailRows(new MeetingLivePreviewTailModel(this)) {}

void MeetingLivePreviewListViewModel::setFeed(MeetingLivePreviewFeed* feed) {
    if (m_feed == feed)
        return;
    // Drops the link to the old feed by its handle; a handle that was never connected does no
    // harm.
    QObject::disconnect(m_feedConnection);
    m_feed = feed;
    if (feed)
        m_feedConnection =
            connect(feed, &MeetingLivePreviewFeed::rowsChanged, this, &MeetingLivePreviewListViewModel::refreshRows);
    Q_EMIT feedChanged();
    // Run for a null feed too, which empties the list and forgets the last row.
    refreshRows();
}

void MeetingLivePreviewListViewModel::setTail(MeetingLivePreviewTail* tail) {
    if (m_tail == tail)
        return;
    // Both links go, or the old tail would still refresh the list and its status.
    for (const QMetaObject::Connection& connection : std::as_const(m_tailConnections))
        QObject::disconnect(connection);
    m_tailConnections.clear();
    m_tail = tail;
    if (tail) {
        m_tailConnections = {
            connect(tail, &MeetingLivePreviewTail::linesChanged, this, &MeetingLivePreviewListViewModel::refreshTail),
            connect(tail, &MeetingLivePreviewTail::isReadingChanged, this,
                    &MeetingLivePreviewListViewModel::statusChanged)};
    }
    Q_EMIT tailChanged();
    refreshTail();
    // Emitted regardless of refreshTail(), which signals only when the tail turns empty or
    // non-empty: the idle text also depends on whether there is a tail and whether it is reading.
    Q_EMIT statusChanged();
}

void MeetingLivePreviewListViewModel::setServices(MeetingLiveListServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void MeetingLivePreviewListViewModel::setPhase(int phase) {
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    Q_EMIT statusChanged();
}

MeetingLivePreviewListViewModel::Status MeetingLivePreviewListViewModel::currentStatus() const {
    const bool recording = m_phase == static_cast<int>(LivePanelPhase::recording);
    // Anything but recording counts as busy, so the idle hint needs phase 0 and two empty models.
    // With both empty, phase 1 gives listening and phase 2 none; one tail line in phase 0 gives
    // listening.
    const bool busy = hasRows() || m_tailRows->count() > 0 || !recording;
    if (!busy)
        return Status::idleHint;
    return m_phase == static_cast<int>(LivePanelPhase::stopped) ? Status::none : Status::listening;
}

QString MeetingLivePreviewListViewModel::statusText() const {
    switch (currentStatus()) {
    case Status::none:
        return {};
    case Status::listening:
        // The same row serves two phases: the listening text while recording, the processing text
        // while finishing.
        return m_phase == static_cast<int>(LivePanelPhase::recording) ? MeetingLiveListTexts::kListening.text()
                                                                      : LivePanelTexts::kProcessingAudio.text();
    case Status::idleHint:
        // The hint text appears only when there is a tail that is not reading; with no tail, the
        // listening text stands in its place.
        return !m_tail || m_tail->isReading() ? MeetingLiveListTexts::kListening.text()
                                              : MeetingLiveListTexts::kListeningHint.text();
    }
    return {};
}

QString MeetingLivePreviewListViewModel::copyMenuText() {
    return MeetingLiveListTexts::kCopyTranscript.text();
}

TranscriptSegment MeetingLivePreviewListViewModel::rowSegment(const MeetingLivePreviewBoard::Row& row) {
    TranscriptSegment segment;
    segment.id = row.uuid;
    segment.speaker = MeetingLivePreviewTailModel::speaker(row.stream);
    segment.startTime = row.start;
    segment.endTime = row.start;
    segment.text = row.text;
    return segment;
}

double MeetingLivePreviewListViewModel::uptime() const {
    // Both calls into the tracker take their time from here; without services the shared system
    // clock steps in.
    return (m_services ? m_services->clock() : SystemClock::shared()).monotonicSeconds();
}

void MeetingLivePreviewListViewModel::follow() {
    // The tracker has the last word: unless it returns true, the view is not asked to scroll.
    if (m_tracker.beginFollowing(uptime()))
        Q_EMIT scrollToEndRequested();
}

void MeetingLivePreviewListViewModel::refreshRows() {
    // Read before setEntries(), since hasRows() looks at the model's current count.
    const bool hadRows = hasRows();
    QList<MiniSegmentRowViewModel::Entry> entries;
    if (m_feed) {
        const std::vector<MeetingLivePreviewBoard::Row>& rows = m_feed->rows();
        entries.reserve(qsizetype(rows.size()));
        for (const MeetingLivePreviewBoard::Row& row : rows)
            entries.append({rowKey(row.id), MiniSegmentRow{rowSegment(row), row.showsSpeaker}});
    }
    // The model is filled before follow() runs below, so a scroll to the end already includes the
    // new row.
    m_rows->setEntries(std::move(entries));
    if (hadRows != hasRows())
        Q_EMIT statusChanged();

    // Following hangs on the id of the last row, not on the row count. Last id 7 becoming 8
    // follows; new text in row 7 does not. An emptied feed resets it to nullopt, so the next row
    // follows whatever its id.
    const std::optional<qint64> lastRowID =
        m_feed && !m_feed->rows().empty() ? std::optional<qint64>(m_feed->rows().back().id) : std::nullopt;
    const bool lastChanged = lastRowID != m_lastRowID;
    m_lastRowID = lastRowID;
    if (lastChanged && lastRowID)
        follow();
}

void MeetingLivePreviewListViewModel::refreshTail() {
    const int before = m_tailRows->count();
    // A missing or destroyed tail is treated as one without lines, which clears the model.
    const bool changed =
        m_tailRows->setLines(m_tail ? m_tail->lines() : std::vector<MeetingLivePreviewBoard::TailLine>{});
    // Going from 0 lines to 1 or back can change the status; going from 1 to 2 cannot.
    if ((before > 0) != (m_tailRows->count() > 0))
        Q_EMIT statusChanged();
    // Also while there are no rows yet: the tail is all there is to follow.
    if (changed)
        follow();
}

void MeetingLivePreviewListViewModel::reportScrollEdges(double top, bool hasBottom, double bottom,
                                                    double visibleHeight) {
    // Without a bottom edge the number in bottom is ignored and nullopt is passed on.
    const MeetingTranscriptScrollEdges edges{top, hasBottom ? std::optional<double>(bottom) : std::nullopt};
    // Repeated edges stop here and do not reach the tracker.
    if (edges == m_edges)
        return;
    m_edges = edges;
    // The pinned state lives in the tracker; its true result is the cue to tell the view.
    if (m_tracker.edgesChanged(edges, visibleHeight, uptime()))
        Q_EMIT isPinnedChanged();
}

void MeetingLivePreviewListViewModel::copyPreviewText() {
    // Both pointers become null when their objects are destroyed, so this is tested at each copy.
    if (!m_services || !m_feed)
        return;
    const QString text = m_feed->copyText();
    // Tested before the clipboard is cleared, so an empty preview leaves its present content
    // alone.
    if (text.isEmpty())
        return;
    Pasteboard& pasteboard = m_services->pasteboard();
    pasteboard.clearContents();
    pasteboard.setString(text);
}
