/*
 * Holds the rows and tail state the controller hands over and signals observers after the new
 * value is stored, so a slot that reads back sees the new state.
 */
#include "voicetyping/MeetingLivePreviewFeed.h"

MeetingLivePreviewFeed::MeetingLivePreviewFeed(QObject* parent) : QObject(parent) {}

void MeetingLivePreviewFeed::setRows(std::vector<MeetingLivePreviewBoard::Row> rows) {
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

MeetingLivePreviewTail::MeetingLivePreviewTail(QObject* parent) : QObject(parent) {}

void MeetingLivePreviewTail::setLines(std::vector<MeetingLivePreviewBoard::TailLine> lines) {
    // Equal lines are left alone, so views do not redraw.
    if (lines == m_lines)
        return;
    m_lines = std::move(lines);
    Q_EMIT linesChanged();
}

void MeetingLivePreviewTail::setReading(bool reading) {
    if (reading == m_isReading)
        return;
    m_isReading = reading;
    Q_EMIT isReadingChanged();
}
