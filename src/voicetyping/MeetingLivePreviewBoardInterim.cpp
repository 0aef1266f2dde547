// Interim bodies of the live preview's board, tap, feed and tail, so that
// their users build before the real ones land. Each block goes as its real
// body arrives; the file goes with the last block.
#include "voicetyping/MeetingLivePreviewBoard.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "voicetyping/MeetingLivePreviewTap.h"

#include <algorithm>

// --- tap ---
MeetingLivePreviewTap::MeetingLivePreviewTap(qint64 capacitySamples)
    : m_capacitySamples(std::max(capacitySamples, kMinimumCapacitySamples)) {}
void MeetingLivePreviewTap::append(std::span<const float>, MeetingAudioStream) {}
void MeetingLivePreviewTap::reset(bool accepting) { m_accepting = accepting; }
MeetingLivePreviewTap::Drained MeetingLivePreviewTap::drain(MeetingAudioStream) { return {}; }
void MeetingLivePreviewTap::stopAccepting() { m_accepting = false; }
void MeetingLivePreviewTap::resumeAccepting() { m_accepting = true; }
// --- end tap ---

// --- feed and tail ---
MeetingLivePreviewFeed::MeetingLivePreviewFeed(QObject* parent) : QObject(parent) {}
void MeetingLivePreviewFeed::setRows(std::vector<MeetingLivePreviewBoard::Row> rows) {
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}
MeetingLivePreviewTail::MeetingLivePreviewTail(QObject* parent) : QObject(parent) {}
void MeetingLivePreviewTail::setLines(std::vector<MeetingLivePreviewBoard::TailLine> lines) {
    m_lines = std::move(lines);
    Q_EMIT linesChanged();
}
void MeetingLivePreviewTail::setReading(bool reading) {
    m_isReading = reading;
    Q_EMIT isReadingChanged();
}
// --- end feed and tail ---
