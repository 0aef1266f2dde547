/*
 * Works out where the microphone track sits against the system track when a stored meeting is
 * transcribed again, and settles that answer in the session's journal. The offset is computed from
 * the lead as read, then the lead is marked, and only a changed lead is written back. Once that
 * write has succeeded, a later run with the microphone present finds the recorded offset and
 * returns the same value without writing.
 */
#include "meeting/store/MeetingReTranscriptionLead.h"

#include "core/Log.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoreFiles.h"

#include <cmath>
#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace retranscription_lead {

double microphoneOffsetSeconds(const MeetingSessionJournal::TimelineLead& lead) {
    if (lead.combinedMicrophoneOffsetSamples)
        return lead.sampleRate < 1 ? 0.0
                                   : static_cast<double>(*lead.combinedMicrophoneOffsetSamples) / lead.sampleRate;
    if (lead.appliedToManifest)
        return lead.sampleRate <= 0
                   ? 0.0
                   : static_cast<double>(lead.systemSamples - lead.microphoneSamples) / lead.sampleRate;
    return 0.0;
}

} // namespace retranscription_lead

double applyTimelineLeadForReTranscription(MeetingSessionStore& store, FileOps& files, const QString& folder,
                                           bool microphonePresent, const QDateTime& now) {
    std::optional<MeetingSessionJournal> journal;
    try {
        journal = readMeetingSessionJournal(folder, files);
    } catch (const std::exception&) {
        return 0;
    }
    if (!journal->timelineLead)
        return 0;
    MeetingSessionJournal::TimelineLead& lead = *journal->timelineLead;
    const MeetingSessionJournal::TimelineLead before = lead;
    const double offset = microphonePresent ? retranscription_lead::microphoneOffsetSeconds(lead) : 0.0;
    // The offset has to be taken before this flag is set: with it set, an unapplied lead would
    // yield the track difference instead of 0.
    lead.appliedToManifest = true;
    // With 4800 system and 1600 microphone samples at 16000, an applied lead gives 0.2 s above,
    // and rounding turns that back into 3200 samples here.
    if (microphonePresent && !lead.combinedMicrophoneOffsetSamples)
        lead.combinedMicrophoneOffsetSamples = std::llround(offset * lead.sampleRate);
    if (lead != before) {
        journal->updatedAt = now;
        try {
            store.performIfCurrentPathGeneration(*journal, folder, store.nextPathGeneration(folder));
        } catch (const std::exception& error) {
            logLine(kCoordinatorTag, u"Re-transcribe: timeline mark not journaled: "_s + describeMeetingError(error));
        }
    }
    return offset;
}
