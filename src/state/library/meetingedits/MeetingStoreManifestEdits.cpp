#include "state/library/meetingedits/MeetingStoreManifestEdits.h"

#include "core/Error.h"
#include "core/Log.h"
#include "export/MeetingTranscriptMarkdown.h"
#include "library/projection/DisplayProjection.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptEditError.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/meetingedits/MeetingTranscriptMirror.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kMeetingEditTag = u"MeetingEdit";

// The error's user text: the edit refusals' texts are fixed English and the
// store's hold no path or transcript text, so they are fit for the log.
QString meetingEditErrorText() {
    return errorUserDescription(std::current_exception(), u"unknown error"_s);
}

} // namespace

MeetingStoreManifestEdits::MeetingStoreManifestEdits(MeetingTranscriptStorage& store, const Clock& clock,
                                                     FileOps& files)
    : m_store(store), m_clock(clock), m_files(files) {}

MeetingManifestEdits::Outcome MeetingStoreManifestEdits::commitEdit(Message& message,
                                                                    const DisplayProjection& projection,
                                                                    const std::optional<QString>& edit) {
    const std::optional<QUuid> session = message.meetingSessionID();
    if (!session)
        return Outcome::noManifest;
    std::optional<QString> folder;
    if (const std::optional<QUrl> beside = meetingManifestURL(message))
        folder = beside->toLocalFile();
    else
        folder = m_store.locateSessionFolder(*session);
    if (!folder)
        return Outcome::noManifest;

    MeetingTranscript transcript;
    try {
        transcript = m_store.loadManifest(*folder, *session);
    } catch (const std::exception&) {
        logLine(kMeetingEditTag, u"Could not load canonical manifest: "_s + meetingEditErrorText());
        return Outcome::refused;
    }

    // An edit changes segment texts and nothing else. A load sets the
    // microphone flag from the track files found now, so a microphone file
    // missing today would otherwise be saved as a one-track meeting for good,
    // and this edit checked and mirrored as one: the manifest's own flag stands.
    try {
        transcript.hasMicTrack = transcript.hasMicTrack || readMeetingManifest(*folder, m_files).hasMicTrack;
    } catch (const std::exception&) {
        // Read a moment ago; the flag found then is the best there is.
    }

    // The transcript is this call's own copy (the store's cache holds the
    // loaded value, not this one, until a save replaces it): a refusal leaves
    // nothing to put back but the note.
    try {
        transcript.applyTextEdit(projection.displayText, projection.segments, projection.reliability);
        // A two-track note shows the manifest's speaker lines: an edit they
        // cannot reproduce (a speaker renamed at a line's start) would be
        // lost at the next mirror.
        if (edit && meetingHasMicrophoneTrack(transcript) && transcript.timestampedSpeakerText() != *edit)
            throw MeetingTranscriptEditError(MeetingTranscriptEditError::Kind::dualTrackRoundTripMismatch);
        m_store.saveManifest(transcript, *folder);
    } catch (const std::exception&) {
        logLine(kMeetingEditTag, u"Refused unsafe manifest update: "_s + meetingEditErrorText());
        return Outcome::refused;
    }

    mirrorMeetingTranscript(message, transcript, m_clock);
    // The writer logs its own failure; the manifest stays the canonical copy.
    saveMeetingTranscriptMarkdown(transcript, *folder, meetingMirrorNow(m_clock), m_files);
    return Outcome::committed;
}
