// Saves one more note after another into a library folder, printing
// "saved <id>" after every save that succeeded, until it is killed. With
// "journal" after the folder, the saves go to the index's journal.
//
// Starting a program takes far longer than a few saves, so this one serves
// many rounds: for every byte read on standard input it forks a worker that
// opens the library afresh and saves until it is killed, and prints
// "worker <pid>" when it started and "done <pid>" once it has been reaped.
// Nothing here starts a thread before the fork.
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/storage/TranscriptStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeLine(const QByteArray& line) {
    // One write(2) per line: a line is never cut by a kill nor mixed with another.
    if (::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size())) != line.size())
        ::_exit(4);
}

[[noreturn]] void saveUntilKilled(const char* libraryArgument, bool journaled) {
    // The library is "Murmurscribe" in the Documents folder of a home folder.
    const QString library = QDir::cleanPath(QFile::decodeName(libraryArgument));
    const QString documents = QFileInfo(library).path();
    const QString home = QFileInfo(documents).path();

    FakeSettingsStore settings;
    FakeDialogService dialogs;
    FakeBookmarks bookmarks;
    SystemClock& clock = SystemClock::shared();
    PersistenceBenchmark benchmark(clock, true);
    TranscriptStorage storage(TranscriptStorageEnvironment{
        .settings = settings,
        .fileOps = LinuxFileOps::shared(),
        .dialogs = dialogs,
        .bookmarks = bookmarks,
        .clock = clock,
        .benchmark = benchmark,
        .homePath = home,
        .documentsPath = documents,
        .legacyContainerPath = home + u"/Library/Containers/com.corvalune.Quietledger"_s,
        .temporaryPath = home + u"/tmp"_s,
        .persistenceOptimizationsEnabled = true,
        .hostedByTestRunner = false,
        // Journaled: every save but the first of a worker and the one that
        // finds the journal full appends to the index's journal.
        .indexJournalSmallestIndex = journaled ? 1 : TranscriptStorageEnvironment::kIndexJournalSmallestIndex,
        .flushPendingSaves = {},
    });

    QList<std::shared_ptr<Message>> notes;
    QFile index(library + u"/messages.json"_s);
    if (journaled) {
        // Through the store's own load, which writes the journal a killed
        // worker left into the index.
        notes = storage.loadMessages();
        if (storage.didFailToLoadMessageIndex())
            ::_exit(3);
    } else if (index.open(QIODevice::ReadOnly)) {
        const QJsonArray rows = QJsonDocument::fromJson(index.readAll()).array();
        for (const QJsonValue& row : rows)
            notes.append(messageFromRow(row.toObject(), clock));
    } else if (index.exists()) {
        ::_exit(3);
    }
    storage.setLoadedIndexFolder(library);

    for (qint64 n = 0;; ++n) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 03:04"_s, clock.nowSeconds(),
                                              MessageSourceType::recorded, std::nullopt);
        note->setText(u"kill test note %1"_s.arg(n));
        note->setRawText(note->text());
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        notes.prepend(note);
        if (!storage.saveMessages(notes, false))
            continue;
        writeLine("saved " + note->id().toString(QUuid::WithoutBraces).toUpper().toLatin1() + '\n');
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "journal") == 0))
        return 2;
    const bool journaled = argc == 3;
    char command = 0;
    while (::read(STDIN_FILENO, &command, 1) == 1) {
        const pid_t worker = ::fork();
        if (worker < 0)
            return 5;
        if (worker == 0)
            saveUntilKilled(argv[1], journaled);
        writeLine("worker " + QByteArray::number(worker) + '\n');
        int status = 0;
        while (::waitpid(worker, &status, 0) < 0 && errno == EINTR) {
        }
        writeLine("done " + QByteArray::number(worker) + '\n');
    }
    return 0;
}
