#pragma once

#include <QDateTime>
#include <QString>

class FileOps;
class MeetingSessionStore;

// The microphone's offset on the session clock for a stored meeting that is
// transcribed again, from the lead its journal (session.json in `folder`)
// recorded: the recorded combined offset when there is one, else the lead
// itself when the manifest already had it applied, else 0; always 0 without
// a microphone track or a readable journal with a lead. The journal is then
// marked as applied (with the offset in samples when it had none) and
// written under a new path generation when that changed it; a failed write
// is logged and changes nothing else. GUI thread.
double applyTimelineLeadForReTranscription(MeetingSessionStore& store, FileOps& files, const QString& folder,
                                           bool microphonePresent, const QDateTime& now);
