#pragma once

#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "library/media/AudioFileProbe.h"
#include "library/record/MessageStatus.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>

// The meeting store as far as the recovery asks it: which meetings are being
// re-transcribed and what each manifest says (absent: cannot be read).
class FakeMeetingLibraryServices final : public NullMeetingLibraryServices {
public:
    QSet<QUuid> reTranscribing;
    QHash<QString, bool> spokenByManifest;
    QStringList manifestQueries;

    QSet<QUuid> reTranscribingMessageIDs() const override { return reTranscribing; }
    std::optional<bool> manifestHasSpokenSegments(const QString& manifestPath,
                                                  const std::optional<QUuid>&) override {
        manifestQueries.append(manifestPath);
        const auto found = spokenByManifest.constFind(manifestPath);
        return found == spokenByManifest.cend() ? std::nullopt : std::optional<bool>(*found);
    }
};

// Answers every file with the same length; none makes every file unreadable.
class FakeAudioFileProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> answer = AudioFileLength{96'000, 48'000.0};
    std::optional<AudioFileLength> length(const QString&) const override { return answer; }
};

// The app-wide state over a real library store in a fixture home folder;
// the other services are fakes. The index is loaded from rows the test
// writes, so every save goes through the store's barrier as in use.
class ImportLibraryTest : public ::testing::Test {
protected:
    ImportLibraryTest() {
        QDir().mkpath(importedFolder());
        storage->setLegacyDataMigrated(true);
    }
    ~ImportLibraryTest() override {
        state.reset();
        storage->waitForPendingSaves();
    }

    VirevidStateServices services() {
        return harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage);
    }

    LibraryContext context() {
        return LibraryContext{*state, *storage, meetings, work, fixture.clock, fixture.clock};
    }

    QString library() const { return fixture.defaultLibrary(); }
    QString importedFolder() const { return library() + QStringLiteral("/Audio/Imported"); }
    QString quarantineFolder() const { return importedFolder() + QStringLiteral("/.ImportQuarantine"); }
    QString indexPath() const { return library() + QStringLiteral("/messages.json"); }

    // Writes the notes as the index, loads it and publishes the list.
    void loadLibrary(const QList<std::shared_ptr<Message>>& notes) {
        QJsonArray rows;
        for (const std::shared_ptr<Message>& note : notes)
            rows.append(messageRowJson(*note));
        writeFile(indexPath(), QJsonDocument(rows).toJson(QJsonDocument::Compact));
        state->setMessages(storage->loadMessages());
        state->refreshMessageIndexCaches();
        state->library().hasLoadedMessageIndex = true;
        ASSERT_FALSE(storage->didFailToLoadMessageIndex());
        ASSERT_EQ(state->messages().size(), notes.size());
    }

    std::shared_ptr<Message> listed(const QUuid& id) const {
        for (const std::shared_ptr<Message>& note : state->messages()) {
            if (note->id() == id)
                return note;
        }
        return nullptr;
    }

    // Loads the notes as the library's index; returns the listed copies.
    QList<std::shared_ptr<Message>> load(const QList<std::shared_ptr<Message>>& notes) {
        loadLibrary(notes);
        QList<std::shared_ptr<Message>> loaded;
        for (const std::shared_ptr<Message>& note : notes)
            loaded.append(listed(note->id()));
        return loaded;
    }
    std::shared_ptr<Message> loadOne(const std::shared_ptr<Message>& note) { return load({note}).constFirst(); }

    // The lines of the code under test, without those of the store's saves
    // and of the state's construction.
    QStringList ownLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) {
            return line.startsWith(QStringLiteral("[MessagePersistence]")) ||
                   line.startsWith(QStringLiteral("[PersistenceBench]")) ||
                   line.startsWith(QStringLiteral("TranscriptStorage: ")) ||
                   line.startsWith(QStringLiteral("Deferring VirevidState initialization"));
        });
        return lines;
    }

    QByteArray indexBytes() const { return readFile(indexPath()); }
    // The note as the index on disk holds it.
    std::shared_ptr<Message> onDisk(const QUuid& id) const {
        const QJsonArray rows = QJsonDocument::fromJson(indexBytes()).array();
        for (const QJsonValue& row : rows) {
            std::shared_ptr<Message> note = messageFromRow(row.toObject(), fixture.clock);
            if (note->id() == id)
                return note;
        }
        return nullptr;
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool exists(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    }
    // Sets the modification time of the item itself (not a link's target)
    // to `ageSeconds` before the fake clock's now.
    void setAge(const QString& path, double ageSeconds) const {
        const double at = fixture.clock.nowSeconds() - ageSeconds;
        timespec times[2];
        times[0].tv_sec = time_t(std::floor(at));
        times[0].tv_nsec = long((at - std::floor(at)) * 1e9);
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // An m4a file made by ffmpeg; false when ffmpeg is not installed.
    static bool writeM4a(const QString& path) {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            return false;
        QDir().mkpath(QFileInfo(path).path());
        QProcess process;
        process.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"),
                               QStringLiteral("-c:a"), QStringLiteral("aac"), path});
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QFileInfo(path).size() > 0;
    }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    FakeMeetingLibraryServices meetings;
    NullNoteWorkControl work;
    FakeAudioFileProbe probe;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(services(), true);
};
