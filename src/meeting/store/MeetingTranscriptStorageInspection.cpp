#include "meeting/store/MeetingTranscriptStorage.h"

MeetingSessionJournal MeetingTranscriptStorage::inspectRecoverableSession(const MeetingSessionJournal& journal,
                                                                          const QString&) {
    return journal;
}
