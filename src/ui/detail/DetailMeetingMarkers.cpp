#include "ui/detail/DetailMeetingMarkers.h"

#include "core/LocalizedText.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "meeting/store/MeetingRecordOrdering.h"
#include "meeting/store/MeetingTranscriptStorage.h"

#include <QVariantMap>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kMeetingMarkersTitle{"DetailedTranscriptionView", "meeting_markers_title",
                                             "Meeting markers section title", "Markers"};
constexpr LocalizedText kMeetingMarkerJumpHelp{
    "DetailedTranscriptionView", "meeting_marker_jump_help",
    "Tooltip of a meeting marker's chip; %1 is the marker's time, as 01:05 or 1:02:05", "Jump to marker at %1"};

bool markerHasTitle(const MeetingMarker& marker) {
    return marker.title && !marker.title->isEmpty();
}

} // namespace

QString meetingMarkerJumpHelp(const MeetingMarker& marker) {
    return kMeetingMarkerJumpHelp.text().arg(marker.formattedTimestamp());
}

QString meetingMarkerAccessibleName(const MeetingMarker& marker) {
    QStringList parts;
    if (const QString help = meetingMarkerJumpHelp(marker); !help.isEmpty())
        parts.append(help);
    if (markerHasTitle(marker))
        parts.append(*marker.title);
    return parts.join(u", "_s);
}

DetailMeetingMarkers::DetailMeetingMarkers(MeetingTranscriptStorage* store, std::shared_ptr<Message> note,
                                           std::function<void(double)> playFromTime, QObject* parent)
    : QObject(parent), m_store(store), m_note(std::move(note)), m_playFromTime(std::move(playFromTime)) {}

DetailMeetingMarkers::~DetailMeetingMarkers() = default;

void DetailMeetingMarkers::loadMeetingMarkers() {
    QList<MeetingMarker> loaded;
    const std::optional<QUuid> session = m_note->meetingSessionID();
    if (m_store && session) {
        if (const std::optional<QUrl> folder = meetingManifestURL(*m_note)) {
            try {
                loaded = m_store->loadManifest(folder->toLocalFile(), *session).markers;
            } catch (const std::exception&) {
                loaded.clear();
            }
        }
    }
    // By time, and markers set at the same time in the order they were
    // created (the manifest keeps them so; an older one may not have).
    sortMeetingMarkers(loaded);
    if (loaded == m_markers)
        return;
    m_markers = std::move(loaded);
    Q_EMIT markersChanged();
}

QVariantList DetailMeetingMarkers::chips() const {
    QVariantList chips;
    chips.reserve(m_markers.size());
    for (const MeetingMarker& marker : m_markers) {
        chips.append(QVariantMap{
            {u"id"_s, marker.id.toString(QUuid::WithoutBraces)},
            {u"time"_s, marker.formattedTimestamp()},
            {u"title"_s, markerHasTitle(marker) ? *marker.title : QString()},
            {u"help"_s, meetingMarkerJumpHelp(marker)},
            {u"accessibleName"_s, meetingMarkerAccessibleName(marker)},
        });
    }
    return chips;
}

QString DetailMeetingMarkers::sectionTitle() {
    return kMeetingMarkersTitle.text();
}

void DetailMeetingMarkers::playFromMarker(int index) {
    if (index < 0 || index >= m_markers.size() || !m_playFromTime)
        return;
    m_playFromTime(m_markers.at(index).timestamp);
}
