// "transcribe" the whole way through the import into the real library store
// in a temporary home, over the system speech backend on the machine's
// PocketSphinx models: spoken English becomes a note with its transcript,
// silence a note without one, a file that is not audio a failed note, and a
// missing file no note at all.
#include "ImportEndToEndSupport.h"
#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"

#include "api/LocalApiRoutes.h"
#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/ModelRecords.h"
#include "core/StoredJson.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/ImportStaging.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "platform/speech/SpeechFixtures.h"
#include "state/import/MediaImportState.h"
#include "state/library/LibraryState.h"
#include "state/localapi/LocalApiLanguageRoutes.h"
#include "state/localapi/LocalApiStateContext.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using ImportEndToEndSupport::hasLetters;
using ImportEndToEndSupport::kRunBound;

class LocalApiTranscribeTest : public ::testing::Test, public RealAudioPipeline {
protected:
    LocalApiTranscribeTest() {
        storage->setLegacyDataMigrated(true);
        const QString imported = storage->audioDirectory(MessageSourceType::imported);
        harness.library.audioDirectories.insert(MessageSourceType::imported, imported);
        harness.library.storageDirectories.insert(MessageSourceType::imported, imported);
        harness.library.mediaRoots.insert(MessageSourceType::imported,
                                          storage->ownedMediaRoots(MessageSourceType::imported).value_or(QStringList()));
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
        state = speech.makeState(harness, harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage),
                                 *storage);
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
        state->library().hasLoadedMessageIndex = true;
        LocalApiStateContext context;
        context.state = state.get();
        registerLanguageRoutes(routes, context);
        QDir().mkpath(downloads());
    }
    ~LocalApiTranscribeTest() override {
        QDir::setCurrent(m_startFolder);
        stager->waitUntilIdle();
        state.reset();
        storage->waitForPendingSaves();
    }

    QString downloads() const { return fixture.root.path() + u"/Downloads"_s; }

    QJsonObject transcribe(const QString& path) {
        LocalApiRequest request{{1, u"transcribe"_s, u"N"_s}, {}};
        request.line.insert(u"params"_s, QJsonObject{{u"path"_s, path}});
        return runTask((*routes.find(APIMethod::transcribe))(request), kRunBound);
    }
    // The refusal of the path, or none when it was transcribed.
    std::optional<std::pair<APIErrorCode, QString>> refusalOf(const QString& path) {
        try {
            transcribe(path);
        } catch (const APIErrorPayload& error) {
            return std::pair(error.code(), error.message());
        }
        return std::nullopt;
    }

    bool ready() {
        if (!PocketSphinxSystemSpeech::englishModelAvailable())
            return false;
        return speech.publishEnglishReady(*state);
    }

    const QString m_startFolder = QDir::currentPath();
    TranscriptStorageFixture fixture;
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::shared_ptr<ImportStager> stager =
        std::make_shared<ImportStager>(std::make_shared<FaultInjectingFileOps>(), std::make_shared<FakeClock>());
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    std::unique_ptr<VirevidState> state;
    LocalApiRoutes routes;
};

} // namespace

// A relative path is taken from the program's current folder: the note is
// made from that file, and the answer is the note as the library has it.
TEST_F(LocalApiTranscribeTest, answersTheNoteOfASpokenFileNamedRelativeToTheProgram) {
    if (!ready())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(downloads() + u"/Team call.wav"_s, SpeechFixtures::kSentence));
    ASSERT_TRUE(QDir::setCurrent(downloads()));

    const std::optional<TranscribeResult> result = TranscribeResult::fromJson(transcribe(u"Team call.wav"_s));
    ASSERT_TRUE(result);
    ASSERT_EQ(state->messages().size(), 1);
    const Message& note = *state->messages().constFirst();
    EXPECT_EQ(result->messageId, StoredJson::uuidText(note.id()));
    EXPECT_EQ(result->title, u"Team call"_s);
    EXPECT_TRUE(hasLetters(result->text)) << result->text.size() << " characters";
    EXPECT_EQ(result->text, note.text());
    ASSERT_TRUE(result->route);
    EXPECT_EQ(result->route->backend, u"appleSpeechTranscriber"_s);
    ASSERT_TRUE(result->durationSec);
    EXPECT_NEAR(*result->durationSec, SpeechFixtures::wavSeconds(downloads() + u"/Team call.wav"_s), 0.1);
    EXPECT_GE(result->elapsedSec, 0.0);
}

// Silence is a transcription with no words, not a failure.
TEST_F(LocalApiTranscribeTest, answersAnEmptyTextForAFileWithoutSpeech) {
    if (!ready())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString silence = downloads() + u"/quiet.wav"_s;
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSilenceWav(silence, 2.0));

    const std::optional<TranscribeResult> result = TranscribeResult::fromJson(transcribe(silence));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QString());
    EXPECT_EQ(state->messages().size(), 1);
}

// What is not there, or is a folder, makes no note and says which; a file
// that is not audio makes one that ends failed, kept, and is answered with
// why: the import's own description when the note carries no failure detail.
TEST_F(LocalApiTranscribeTest, refusesMissingFilesAndReportsAFileThatIsNotAudio) {
    if (!ready())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString missing = downloads() + u"/gone.wav"_s;
    EXPECT_EQ(refusalOf(missing), std::pair(APIErrorCode::notFound, u"File not found: "_s + missing));
    EXPECT_EQ(refusalOf(downloads()), std::pair(APIErrorCode::badRequest, u"Is a folder, not a file: "_s + downloads()));
    EXPECT_TRUE(state->messages().isEmpty());

    const QString text = downloads() + u"/notes.wav"_s;
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are meeting notes, not a recording.\n");
    }
    const std::optional<std::pair<APIErrorCode, QString>> refused = refusalOf(text);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->first, APIErrorCode::transcriptionFailed);
    ASSERT_EQ(state->messages().size(), 1);
    const Message& note = *state->messages().constFirst();
    EXPECT_EQ(resolvedTranscriptionStatus(note), MessageTranscriptionStatus::failed);
    ASSERT_TRUE(note.audioImportTransaction());
    const AudioImportTransactionReceipt& receipt = *note.audioImportTransaction();
    EXPECT_EQ(receipt.stage, AudioImportStage::failed);
    EXPECT_EQ(refused->second,
              resolvedTranscriptionFailureDetail(note).value_or(receipt.errorDescription.value_or(QString()).trimmed()));
    EXPECT_TRUE(refused->second.startsWith(u"The file could not be opened as audio."_s)) << refused->second.toStdString();
}

// With the system speech backend the languages are those it has a model
// for, the automatic entry named for the system language; the choice of
// one it has is made, of one it has not refused.
TEST_F(LocalApiTranscribeTest, offersTheLanguagesOfTheSystemSpeechBackend) {
    if (!ready())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    // What start-up does once the backend is active.
    runTask(state->systemSpeech().refreshAppleSpeechCapability(false));
    const auto call = [this](APIMethod method, const QJsonValue& params) {
        LocalApiRequest request{{1, apiMethodName(method), u"N"_s}, {}};
        request.line.insert(u"params"_s, params);
        return runTask((*routes.find(method))(request), kRunBound);
    };

    const std::optional<LanguagesListResult> languages =
        LanguagesListResult::fromJson(call(APIMethod::languageList, QJsonValue()));
    ASSERT_TRUE(languages);
    const auto named = [&](const QString& code) -> std::optional<LanguageInfo> {
        for (const LanguageInfo& item : languages->items)
            if (item.code == code)
                return item;
        return std::nullopt;
    };
    EXPECT_EQ(named(u"en"_s), (LanguageInfo{u"en"_s, u"English"_s, true}));
    EXPECT_EQ(named(u"auto"_s), (LanguageInfo{u"auto"_s, u"System language"_s, false}));
    EXPECT_EQ(named(u"fr"_s), std::nullopt);

    EXPECT_EQ(call(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"en"_s}}), APIOKResult{true}.toJson());
    try {
        call(APIMethod::languageSelect, QJsonObject{{u"code"_s, u"fr"_s}});
        ADD_FAILURE() << "French was selected without a model";
    } catch (const APIErrorPayload& error) {
        EXPECT_EQ(error.code(), APIErrorCode::badRequest);
        EXPECT_EQ(error.message(),
                  u"fr is not supported by the current model (System speech). See: murmurscribe language list"_s);
    }
}

// A full disk (or a full quota) refuses the note's first save: the caller is
// told the disk is full, and so is the window; no note is left behind.
TEST_F(LocalApiTranscribeTest, saysTheDiskIsFullWhenTheNoteCannotBeSaved) {
    if (!ready())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString clip = downloads() + u"/memo.wav"_s;
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSilenceWav(clip, 1.0));
    for (const int errorNumber : {ENOSPC, EDQUOT}) {
        SCOPED_TRACE(errorNumber);
        // The durable write and its atomic fallback both run out of room.
        fixture.fileOps.failNext(FileOps::Op::write, errorNumber);
        fixture.fileOps.failNext(FileOps::Op::write, errorNumber);
        const qsizetype alerts = dialogs.count();
        EXPECT_EQ(refusalOf(clip),
                  std::pair(APIErrorCode::internal, u"The disk is full, so the note for this file could not be saved; "
                                                    u"free some space and try again"_s));
        EXPECT_TRUE(state->messages().isEmpty());
        ASSERT_EQ(dialogs.count(), alerts + 1);
        EXPECT_EQ(dialogs.last().message,
                  u"The disk is full, so the imported file could not be saved. Free some space and try again."_s);
    }
}
