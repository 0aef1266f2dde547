/*
 * Lets tests follow notes from disk into the state and back. writeIndex() puts rows into the
 * index, load() brings them into the state through the lifecycle, and notesOnDisk() parses the
 * file again, so that a test can check the disk independently of the state. Derived fixtures build
 * the object under test from context(), and the member order below matters for construction.
 */
#pragma once

#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "core/InFlightEditFlusher.h"
#include "fakes/library/ReloadAndWait.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/NullLibraryRepairSteps.h"
#include "state/library/StateLibraryLifecycle.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

// The app-wide state over a real library store in a fixture home; the
// neighbouring subsystems are nulls. The clock stands a minute after the
// real time, so files written by the test count as settled.
class UnindexedRecoveryFixture : public ::testing::Test {
protected:
    UnindexedRecoveryFixture() {
        // The flusher is shared by the whole process, so an entry under this key would outlive its
        // test; it is removed here and again at the end.
        InFlightEditFlusher::shared().remove(QStringLiteral("pendingSave"));
        QDir().mkpath(fixture.defaultLibrary());
        fixture.clock.setNowSeconds(double(QDateTime::currentSecsSinceEpoch()) + 60.0);
        lifecycle.attach(*state, fixture.clock);
        // The tests drive their own recovery; the load's repairs would start a scan of their own.
        lifecycle.setRepairSteps(noRepairs);
    }
    ~UnindexedRecoveryFixture() override {
        // Background work ends first, while state and storage still exist. The state is then
        // destroyed by hand, ahead of the other members, so that the last line waits for pending
        // saves after the state is gone.
        QThreadPool::globalInstance()->waitForDone();
        InFlightEditFlusher::shared().remove(QStringLiteral("pendingSave"));
        state.reset();
        storage->waitForPendingSaves();
    }

    VirevidStateServices services() {
        return harness.servicesWith(fixture.settings, fixture.clock, lifecycle, *storage);
    }

    // One clock fills both of the last two places, so advancing it moves both together.
    LibraryContext context() { return LibraryContext{*state, *storage, meetings, work, fixture.clock, fixture.clock}; }

    QString library() const { return fixture.defaultLibrary(); }
    QString indexPath() const { return library() + QStringLiteral("/messages.json"); }
    QString folder(MessageSourceType source) const { return *storage->storageDirectory(source); }

    void writeIndex(const QByteArray& bytes) {
        // The file is closed when this object goes out of scope, so the bytes are written out
        // before a following load().
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void writeIndex(const QList<std::shared_ptr<Message>>& notes) {
        QJsonArray rows;
        for (const std::shared_ptr<Message>& note : notes)
            rows.append(messageRowJson(*note));
        writeIndex(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    QByteArray indexBytes() const {
        QFile file(indexPath());
        // An index that cannot be opened reads as empty, and notesOnDisk() turns that into an
        // empty list.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The notes on disk, in stored order.
    QList<std::shared_ptr<Message>> notesOnDisk() const {
        QList<std::shared_ptr<Message>> notes;
        for (const QJsonValue& row : QJsonDocument::fromJson(indexBytes()).array())
            notes.append(messageFromRow(row.toObject(), fixture.clock));
        return notes;
    }
    // Loads the library folder's index into the state, as the start-up does.
    void load() { ASSERT_TRUE(reloadAndWait(lifecycle)); }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    NullLibraryRepairSteps noRepairs;
    StateLibraryLifecycle lifecycle{*storage};
    // services() runs inside this initializer and uses harness, fixture, lifecycle and storage, so
    // those four must stay declared above it.
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(services(), true);
    NullMeetingLibraryServices meetings;
    NullNoteWorkControl work;
};

// Notes made with the defaults differ only in their id, so tests tell them apart by id or by a
// text they pass in.
inline std::shared_ptr<Message> makeNote(MessageSourceType source = MessageSourceType::recorded,
                                         const QString& text = QStringLiteral("first words")) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-01-01 10:00"), 1'767'261'600.0,
                                          source, std::nullopt);
    note->setText(text);
    note->setRawText(text);
    return note;
}
