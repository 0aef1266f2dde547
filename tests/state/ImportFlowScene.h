#pragma once

// One imported file's road through the app-wide state over fakes: a library
// whose imported-audio folder lies in a temporary folder, an index whose
// saves can be refused one by one and that records what each save held, the
// program's stager over fault-injecting file calls, cloud statuses and a
// scripted duration probe.

#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/ImportStaging.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/storage/MessageIndexStore.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "library/media/AudioFileProbe.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a save found on the imported note: its stage and text.
struct SavedImportStage {
    AudioImportStage stage;
    QString text;
    bool operator==(const SavedImportStage&) const = default;
};

inline void PrintTo(const SavedImportStage& saved, std::ostream* out) {
    *out << audioImportStageRawText(saved.stage).toStdString() << " \"" << saved.text.toStdString() << '"';
}

// The note index: saves, blocking or awaited, succeed unless their number
// (from 1) is refused; every save records the stage and text of each
// imported note. An awaited save answers at once unless `holdAwaitedSaves`
// is set: it then waits, its list recorded when it was asked for, until
// `answerHeldSave` answers it.
class ImportIndexStore final : public MessageIndexStore {
public:
    bool saveMessages(const QList<std::shared_ptr<Message>>& messages, bool) override { return save(messages); }
    QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) override {
        ++backgroundSaveCount;
        const bool succeeds = save(messages);
        if (!holdAwaitedSaves)
            co_return succeeds;
        auto held = std::make_shared<HeldSave>();
        held->succeeds = succeeds;
        heldSaves.push_back(held);
        // Named, as GCC 12 destroys a temporary awaited in place twice.
        HeldSaveAnswer answer{std::move(held)};
        co_return co_await answer;
    }
    // Answers the oldest held save; false when none waits.
    bool answerHeldSave() {
        if (heldSaves.empty())
            return false;
        const std::shared_ptr<HeldSave> held = heldSaves.front();
        heldSaves.erase(heldSaves.begin());
        if (held->waiting)
            held->waiting.resume();
        return true;
    }
    bool save(const QList<std::shared_ptr<Message>>& messages) {
        ++saveCount;
        for (const std::shared_ptr<Message>& note : messages) {
            if (note->audioImportTransaction() && !note->isDeleted())
                saved.push_back({note->audioImportTransaction()->stage, note->text()});
        }
        if (refuse && refuse(messages))
            return false;
        return !refusedSaves.contains(saveCount) && !refuseAll;
    }
    void enqueueMessagesSave(const QList<std::shared_ptr<Message>>&) override {}
    bool indexHoldsMessages(const QList<std::shared_ptr<Message>>&) const override { return false; }
    std::uint64_t nonDurableFallbackWriteCount() const override { return 0; }
    bool lastSaveFailedForLackOfSpace() const override { return outOfSpace; }

    int saveCount = 0;
    QSet<int> refusedSaves;
    bool refuseAll = false;
    // The refused saves failed for a full disk.
    bool outOfSpace = false;
    // Refuses a blocking save of the list it is shown.
    std::function<bool(const QList<std::shared_ptr<Message>>&)> refuse;
    int backgroundSaveCount = 0;
    std::vector<SavedImportStage> saved;
    bool holdAwaitedSaves = false;

private:
    struct HeldSave {
        bool succeeds = true;
        std::coroutine_handle<> waiting;
    };
    struct HeldSaveAnswer {
        std::shared_ptr<HeldSave> held;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { held->waiting = handle; }
        bool await_resume() const noexcept { return held->succeeds; }
    };

public:
    std::vector<std::shared_ptr<HeldSave>> heldSaves;
};

// A duration probe that answers what the test sets.
class ScriptedAudioProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString&) const override { return answer; }
    std::optional<AudioFileLength> answer = AudioFileLength{200'000, 16'000.0};
};

struct ImportFlowScene {
    ImportFlowScene() {
        QDir().mkpath(importedFolder);
        importedFolder = QFileInfo(importedFolder).canonicalFilePath();
        harness.library.audioDirectories.insert(MessageSourceType::imported, importedFolder);
        harness.library.storageDirectories.insert(MessageSourceType::imported, importedFolder);
        harness.library.mediaRoots.insert(MessageSourceType::imported, {importedFolder});
        state->setStatusBarController(harness.statusBar.create());
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
        state->mediaImport().setTrackInspection(LinuxFileOps::shared(), probe);
    }
    ~ImportFlowScene() { stager->waitUntilIdle(); }

    // A source file of `bytes` bytes at `relative` under the scene's root.
    QString writeSource(const QString& relative, qsizetype bytes = 4096) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray content(bytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes; ++i)
            content[i] = char(i * 31 + 7);
        file.write(content);
        return path;
    }

    std::shared_ptr<Message> noteWithID(const QUuid& id) const {
        for (const std::shared_ptr<Message>& note : state->messages()) {
            if (note->id() == id)
                return note;
        }
        return nullptr;
    }
    QStringList folderEntries() const {
        return QDir(importedFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    QString importedFolder = root.filePath(QStringLiteral("Library/Audio/Imported"));
    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    std::shared_ptr<FakeClock> stagingClock = std::make_shared<FakeClock>();
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, stagingClock);
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    ScriptedAudioProbe probe;
    StateHarness harness;
    // The transcription gate waits on the harness's clock.
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    bool gateInstalled = (harness.transcriptionGateOverride = &gate, true);
    ImportIndexStore index;
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(harness.settings, harness.clock, harness.library, index), true);
};
