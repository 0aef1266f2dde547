#include "MeetingChildLibrary.h"

#include "core/Clock.h"

#include <QDir>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

void say(const QByteArray& line) {
    const QByteArray whole = line + '\n';
    if (::write(STDOUT_FILENO, whole.constData(), size_t(whole.size())) != whole.size())
        ::_exit(4);
}

namespace {

// The store expects its folders to be there, as the program's start-up
// makes them.
const QString& preparedHome(const QString& home) {
    QDir().mkpath(home + u"/Documents/Murmurscribe"_s);
    QDir().mkpath(home + u"/tmp"_s);
    return home;
}

} // namespace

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
