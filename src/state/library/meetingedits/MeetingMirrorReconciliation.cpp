#include "state/library/meetingedits/MeetingMirrorReconciliation.h"

#include "core/Log.h"
#include "export/MeetingTranscriptMarkdown.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/PersistenceOptimizations.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/library/LibraryState.h"
#include "state/library/meetingedits/MeetingTranscriptMirror.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folder of the note's session: beside its audio, else by its id, from
// the run's one index with the optimisations on and by a lookup of its own
// with them off.
std::optional<QString> reconciledSessionFolder(const Message& note, const QUuid& session,
                                               MeetingTranscriptStorage& store, bool optimized,
                                               std::optional<QHash<QUuid, QString>>& index) {
    if (const std::optional<QUrl> beside = meetingManifestURL(note))
        return beside->toLocalFile();
    if (!optimized)
        return store.locateSessionFolder(session);
    if (!index)
        index = store.findSessionForMessage();
    const auto found = index->constFind(session);
    if (found == index->cend())
        return std::nullopt;
    return *found;
}

} // namespace

void reconcileMeetingMessageMirrors(VirevidState& state, MeetingTranscriptStorage& store) {
    const bool optimized = PersistenceOptimizations::enabled();
    const Clock& clock = state.services().clock;
    std::optional<QHash<QUuid, QString>> index;
    qint64 reconciled = 0;
    // A copy of the list: the loop changes notes, never the list.
    const QList<std::shared_ptr<Message>> notes = state.messages();
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->sourceType() != MessageSourceType::meeting || !note->meetingSessionID())
            continue;
        const QUuid session = *note->meetingSessionID();
        const std::optional<QString> folder = reconciledSessionFolder(*note, session, store, optimized, index);
        if (!folder)
            continue;
        if (optimized) {
            // A note level with its manifest, the common case, costs only
            // the header.
            const std::optional<MeetingManifestHeader> header = store.readManifestHeader(*folder);
            if (!header || header->sessionID != session || note->meetingContentRevision() >= header->contentRevision)
                continue;
        }
        MeetingTranscript transcript;
        try {
            transcript = store.loadManifest(*folder, session);
        } catch (const std::exception&) {
            continue;
        }
        // Only ever forward: a manifest restored from an older copy leaves
        // the note as it is.
        if (note->meetingContentRevision() >= transcript.contentRevision)
            continue;
        mirrorMeetingTranscript(*note, transcript, clock);
        note->resetMeetingSpeakerAttribution();
        saveMeetingTranscriptMarkdown(transcript, *folder, meetingMirrorNow(clock));
        ++reconciled;
    }
    if (reconciled == 0)
        return;
    state.library().projectionCache.removeAll();
    // Nothing to roll back when the save fails: the stored notes keep their
    // old revisions, so the next run finds them behind again.
    if (state.library().saveMessages())
        logLine(u"MeetingEdit"_s, u"Reconciled "_s + QString::number(reconciled) + u" Message mirror(s) from manifest"_s);
    else
        logLine(u"MeetingEdit"_s, u"Message mirror reconciliation will retry next launch"_s);
}
