#pragma once

#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/storage/TranscriptStorage.h"

#include <QByteArray>
#include <QString>

class FileOps;

// Writes `line` and its newline to standard output in one write(2), so that
// a kill never cuts a line the parent test reads; ends the child when the
// write falls short.
void say(const QByteArray& line);

// The note library a meeting child keeps in its home folder, over the real
// store and the given file layer, with fakes for what the store asks of the
// desktop.
class MeetingChildLibrary {
public:
    MeetingChildLibrary(const QString& home, FileOps& ops);

    TranscriptStorage& storage() { return m_storage; }

private:
    FakeSettingsStore m_settings;
    FakeDialogService m_dialogs;
    FakeBookmarks m_bookmarks;
    PersistenceBenchmark m_benchmark;
    TranscriptStorage m_storage;
};
