#pragma once

#include "speakers/DiarizationManagerState.h"

#include <QUuid>

#include <optional>

// What the diarization manager publishes about its runs, as read on the GUI
// thread by whoever decides what speaker identification can do for a note.
class DiarizationActivity {
public:
    virtual ~DiarizationActivity() = default;

    // The note whose identification run is in progress.
    virtual std::optional<QUuid> activeMessageID() const = 0;
    // The note the current state belongs to (for a failure, the note that failed).
    virtual std::optional<QUuid> stateMessageID() const = 0;
    virtual DiarizationManagerState state() const = 0;
    // A run is in progress for any note.
    virtual bool isRunning() const { return activeMessageID().has_value(); }
    // The speaker model arrives as an archive that is unpacked after its
    // download; false when its files are checked instead.
    virtual bool unpacksModelArchive() const { return true; }
};
