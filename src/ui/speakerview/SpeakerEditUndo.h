#pragma once

#include "library/record/SpeakerLabelOverride.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DiarizationActivity;
class DiarizationNoteHost;
class Message;

// A note's speaker names and label overrides at one moment. Absent stays
// apart from empty: a note that had no names gets none back, not an empty
// map.
struct SpeakerEditSnapshot {
    std::optional<QMap<QString, QString>> names;
    std::optional<QList<SpeakerLabelOverride>> overrides;

    bool operator==(const SpeakerEditSnapshot&) const = default;

    static SpeakerEditSnapshot of(const Message& note);
    // Writes only the values that differ, names first, through the note's
    // setters (which publish the change).
    void apply(Message& note) const;
};

// The one-step undo of a rename, merge or move in the speaker view: the
// names and overrides before and after the edit, and a fingerprint of the
// speaker source data the edit was made against. Lives in view state only;
// the fingerprint is comparable within one run. GUI thread.
struct SpeakerEditUndo {
    // What the edit was, with the speaker's label after it.
    struct Kind {
        enum class Case { renamed, merged, moved };
        Case kind = Case::renamed;
        QString label;

        bool operator==(const Kind&) const = default;
        // As log lines print it: renamed(to: "Ann").
        QString logText() const;
    };

    // The outcome of an edit (below).
    struct Recording;

    enum class RestoreOutcome { restored, stale, persistFailed };

    QUuid id;
    QUuid messageID;
    Kind kind;
    SpeakerEditSnapshot before;
    SpeakerEditSnapshot after;
    qint64 sourceFingerprint = 0;

    bool operator==(const SpeakerEditUndo&) const = default;

    // Over the note's speaker turns, speaker segments, timed text and text,
    // so any re-run, re-transcription or text edit changes it, while names
    // and overrides do not.
    static qint64 fingerprint(const Message& note);

    // Runs one edit: `edit` applies it (the note holds it when the call
    // returns) and its task says whether the save worked. `after` and the
    // label (the target's display label under `numbering` and the names)
    // are the note's as the edit left it, whatever changes meanwhile.
    static QCoro::Task<Recording> record(std::shared_ptr<Message> note, Kind::Case kind,
                                         std::optional<QString> targetSpeakerId, QHash<QString, int> numbering,
                                         std::function<QCoro::Task<bool>()> edit);

    // Puts `before` back and awaits the save, unless the note is gone or in
    // the Recycle Bin, its speakers cannot be edited now, it is another
    // note, or its names, overrides or source data are no longer the edit's
    // result; a failed save puts `after` back while the note is still as the
    // undo left it. The host and the activity are read only before the save.
    static QCoro::Task<RestoreOutcome> restore(SpeakerEditUndo undo, std::shared_ptr<Message> note,
                                               DiarizationNoteHost& notes, const DiarizationActivity& diarization);

    QString toastMessage() const;
    QString announcement() const;
};

// The outcome of an edit: saved (with a record when names or overrides
// changed), or not saved, which leaves nothing to undo.
struct SpeakerEditUndo::Recording {
    bool applied = false;
    std::optional<SpeakerEditUndo> undo;

    bool operator==(const Recording&) const = default;
    static Recording failed() { return {}; }
};

// "restored", "stale", "persistFailed".
QString speakerEditRestoreOutcomeText(SpeakerEditUndo::RestoreOutcome outcome);
