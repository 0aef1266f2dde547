/*
 * Gives a child process a transcript store rooted in its own home folder, a way to report lines to
 * its parent, and lookups over a note list it shares with the rest of the child.
 */
#include "MeetingChildLibrary.h"

#include "core/Clock.h"
#include "library/record/Message.h"

#include <QDir>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

void say(const QByteArray& line) {
    const QByteArray whole = line + '\n';
    // A short or failed write ends the process with code 4 through _exit, so no destructors or
    // exit handlers run.
    if (::write(STDOUT_FILENO, whole.constData(), size_t(whole.size())) != whole.size())
        ::_exit(4);
}

namespace {

// The store expects its folders to be there, as the program's start-up
// makes them.
const QString& preparedHome(const QString& home) {
    // mkpath also succeeds when the folder exists, so a later child can reuse the same home.
    QDir().mkpath(home + u"/Documents/Murmurscribe"_s);
    QDir().mkpath(home + u"/tmp"_s);
    return home;
}

} // namespace

// preparedHome runs while the storage's arguments are built, so the folders exist before the store
// does.
MeetingChildLibrary::MeetingChildLibrary(const QString& home, FileOps& ops)
    : m_benchmark(SystemClock::shared(), true),
      m_storage(TranscriptStorageEnvironment{
          .settings = m_settings,
          .fileOps = ops,
          .dialogs = m_dialogs,
          .bookmarks = m_bookmarks,
          .clock = SystemClock::shared(),
          .benchmark = m_benchmark,
          .homePath = preparedHome(home),
          .documentsPath = home + u"/Documents"_s,
          .legacyContainerPath = home + u"/Library/Containers/com.corvalune.Quietledger"_s,
          .temporaryPath = home + u"/tmp"_s,
          .persistenceOptimizationsEnabled = true,
          .hostedByTestRunner = false,
          .flushPendingSaves = {},
      }) {}

// Finds deleted notes too; hasActiveMessage filters those out. An unknown id gives null.
std::shared_ptr<Message> MeetingChildAppState::message(const QUuid& id) const {
    for (const std::shared_ptr<Message>& note : m_notes)
        if (note->id() == id)
            return note;
    return nullptr;
}

bool MeetingChildAppState::hasActiveMessage(const QUuid& id) const {
    const std::shared_ptr<Message> note = message(id);
    return note && !note->isDeleted();
}

bool MeetingChildAppState::appendMessage(std::shared_ptr<Message> note) {
    m_notes.append(std::move(note));
    return true;
}
