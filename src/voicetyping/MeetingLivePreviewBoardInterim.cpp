// Interim bodies of the live preview's board, tap, feed and tail, so that
// their users build before the real ones land. Each block goes as its real
// body arrives; the file goes with the last block.
#include "voicetyping/MeetingLivePreviewBoard.h"
#include "voicetyping/MeetingLivePreviewFeed.h"
#include "voicetyping/MeetingLivePreviewTap.h"

#include <algorithm>

// --- board ---
MeetingLivePreviewBoard::MeetingLivePreviewBoard(bool labelsSpeakers) : m_labelsSpeakers(labelsSpeakers) {}
QString MeetingLivePreviewBoard::cleanPreviewText(const QString& text) { return text.simplified(); }
QString MeetingLivePreviewBoard::previewTimeLabel(double) { return {}; }
void MeetingLivePreviewBoard::setGray(const QString&, MeetingAudioStream, double) {}
void MeetingLivePreviewBoard::commitTail(const QString&, MeetingAudioStream, double) {}
int MeetingLivePreviewBoard::promoteGray(MeetingAudioStream) { return 0; }
void MeetingLivePreviewBoard::commitText(const QString&, MeetingAudioStream, double) {}
void MeetingLivePreviewBoard::flushOpen(MeetingAudioStream) {}
void MeetingLivePreviewBoard::appendRow(const QString&, MeetingAudioStream, Origin, double) {}
void MeetingLivePreviewBoard::placeGapMarker(MeetingAudioStream, double, bool) {}
void MeetingLivePreviewBoard::openGap(MeetingAudioStream, double) {}
void MeetingLivePreviewBoard::closeGap(MeetingAudioStream, double) {}
void MeetingLivePreviewBoard::markDropped(MeetingAudioStream, double, double) {}
bool MeetingLivePreviewBoard::placeWindowText(MeetingAudioStream, const QString&, double, double) { return false; }
void MeetingLivePreviewBoard::commitAllGray() {}
std::vector<MeetingLivePreviewBoard::TailLine> MeetingLivePreviewBoard::tailLines() const { return {}; }
std::vector<MeetingLivePreviewBoard::Line> MeetingLivePreviewBoard::allLines() const { return {}; }
const QString& MeetingLivePreviewBoard::openText(MeetingAudioStream stream) const { return track(stream).openText; }
std::optional<double> MeetingLivePreviewBoard::openStart(MeetingAudioStream stream) const { return track(stream).openStart; }
const QString& MeetingLivePreviewBoard::grayText(MeetingAudioStream stream) const { return track(stream).gray; }
std::optional<double> MeetingLivePreviewBoard::grayStart(MeetingAudioStream stream) const { return track(stream).grayStart; }
const std::vector<MeetingLivePreviewBoard::Gap>& MeetingLivePreviewBoard::gaps(MeetingAudioStream stream) const {
    return track(stream).gaps;
}
bool MeetingLivePreviewBoard::hasShownWords(MeetingAudioStream stream) const { return track(stream).hasShownWords; }
MeetingLivePreviewBoard::TrackState& MeetingLivePreviewBoard::track(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::system ? m_system : m_microphone;
}
const MeetingLivePreviewBoard::TrackState& MeetingLivePreviewBoard::track(MeetingAudioStream stream) const {
    return stream == MeetingAudioStream::system ? m_system : m_microphone;
}
// --- end board ---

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
