// The first start of a fresh profile on this machine: no setting stored, a
// home of the test's own, the program's model lifecycle and the machine's
// PocketSphinx models. Without any setup the backend that works out of the
// box is chosen, in English where the user's own language has no model, and
// a note is transcribed by it.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/ProgressTicker.h"
#include "state/StateModelLifecycle.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/languages/LanguagesState.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A real recognition on a loaded two-core machine can take well over the
// usual bound.
constexpr std::chrono::seconds kFreshProfileRunBound(120);

// Points HOME and the XDG folders at a home of the test's own while it lives.
class FreshProfileHome {
public:
    // Reads the old values before the first qputenv overwrites them. qgetenv answers a null
    // QByteArray for an unset variable and an empty one for a variable set to nothing, and the
    // destructor relies on that difference. m_home is a member, so its folder exists by the time
    // this body runs.
    FreshProfileHome() {
        for (const char* name : kNames)
            m_saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + u"/config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + u"/data"_s).toUtf8());
        qputenv("XDG_STATE_HOME", (m_home.path() + u"/state"_s).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_home.path() + u"/cache"_s).toUtf8());
    }
    // The body runs before the members are destroyed, so the old environment is back before m_home
    // goes away.
    ~FreshProfileHome() {
        for (const auto& [name, value] : m_saved) {
            // isNull, not isEmpty: a variable that was set to an empty value is set to it again,
            // and one that was absent is removed. With isEmpty, both would end up unset.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // A copy would restore the saved variables a second time, at the end of its own life, possibly
    // while another home is in force.
    FreshProfileHome(const FreshProfileHome&) = delete;
    FreshProfileHome& operator=(const FreshProfileHome&) = delete;

    QString path() const { return m_home.path(); }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                             "XDG_CACHE_HOME"};
    // A library in a temporary folder is refused, so the home lies outside.
    TempDir m_home{TempDir::outsideTemporaryFolders()};
    // The name pointers refer to the string literals in kNames, which live as long as the program,
    // so only the values need to be owned here.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// True at the first letter of any script. An empty text, or one of digits and punctuation such as
// "12...", gives false. The exact words are not compared, because a real recogniser may hear the
// sentence differently.
bool freshProfileTextHasLetters(const QString& text) {
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

} // namespace

// A user of the system's language, and one whose language has no model.
struct FreshProfileUser {
    // Becomes the suffix of the generated test name, where GoogleTest accepts only letters, digits
    // and underscores. That is why it reads "usEnglish" and not "en-US".
    const char* name;
    QStringList languages;
    QString locale;
    QString region;
    // The language the route asks for: the system's own, or English.
    QString requested;
};

class VirevidStateFreshProfile : public ::testing::TestWithParam<FreshProfileUser> {};

INSTANTIATE_TEST_SUITE_P(
    Users, VirevidStateFreshProfile,
    ::testing::Values(FreshProfileUser{"usEnglish", {u"en-US"_s}, u"en_US"_s, u"US"_s, u"auto"_s},
                      FreshProfileUser{"german", {u"de-DE"_s}, u"de_DE"_s, u"DE"_s, u"en"_s}),
    [](const ::testing::TestParamInfo<FreshProfileUser>& info) { return std::string(info.param.name); });

// Runs the whole path once per user: empty settings, start-up, a recording made on disk, its
// transcription, then a second storage that reads the result back. The stages build on one
// another, so the preconditions are ASSERTs and the properties of a finished stage are mostly
// EXPECTs.
TEST_P(VirevidStateFreshProfile, theFirstStartPicksTheSystemSpeechBackendAndTranscribesWithoutSetup) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const FreshProfileUser& user = GetParam();
    // Declared before the harness, the storage and the state, so that they are built under the
    // changed environment and destroyed before it is restored.
    FreshProfileHome home;
    StateHarness harness;
    StateModelLifecycle lifecycle;
    harness.modelLifecycleOverride = &lifecycle;
    PocketSphinxSystemSpeech speech{harness};
    speech.system = AppleSpeechSystemLanguages{user.languages, user.locale, user.region};
    FakeDialogService dialogs;
    FakeBookmarks bookmarks;
    PersistenceBenchmark benchmark{harness.clock, false};
    TranscriptStorage storage(TranscriptStorageEnvironment::forLinux(harness.settings, LinuxFileOps::shared(), dialogs,
                                                                     bookmarks, harness.clock, benchmark));
    storage.setLegacyDataMigrated(true);
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    // The harness keeps a plain pointer. The state is created later than the decoder and reset at
    // the end of the test, so the decoder outlives it.
    harness.virevidRuns.decoder = &decoder;
    harness.virevidRuns.markdownWriter = [&](const TranscriptMarkdownRequest& request) {
        return writeTranscriptMarkdown(storage, request);
    };
    ASSERT_FALSE(harness.settings.contains(u"activeASRBackend"_s)) << "a fresh profile has chosen no backend";
    for (const QString& key : harness.settings.values().keys())
        ASSERT_FALSE(key.startsWith(u"selectedLanguageCode"_s)) << "a fresh profile has chosen no language";

    VirevidStateServices services = harness.servicesWith(harness.settings, harness.clock, harness.library, storage);
    services.appleSpeechCapabilityService = speech.service;
    services.appleSpeechEngine = speech.engine;
    auto state = std::make_unique<VirevidState>(services, true);
    // user is a reference to the test parameter, but the capture copies the struct it refers to,
    // so the callback holds its own list of languages.
    state->languages().systemPreferredLanguages = [user] { return user.languages; };
    // Attached before completeInitialization, so the lifecycle already knows its state when the
    // start-up refresh asks for a model.
    lifecycle.attach(state.get());
    LogCapture log;

    state->completeInitialization();
    // Start-up goes on after completeInitialization has returned, so the test spins the event loop
    // until the state reports ready, for at most 120 seconds.
    ASSERT_TRUE(spinUntil([&] { return state->canTranscribe(); }, kFreshProfileRunBound)) << "the start-up refresh never made it ready";

    EXPECT_EQ(state->activeBackend(), u"appleSpeechTranscriber"_s);
    EXPECT_TRUE(state->isModelLoaded());
    EXPECT_EQ(state->modelLoadError(), std::nullopt);
    EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
    // Both users end at en_US. For the German user the system language is de-DE, so this shows the
    // fallback to English; for the other it is the user's own locale.
    EXPECT_EQ(state->systemSpeech().appleSpeechCapabilityStorage.resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
    EXPECT_EQ(state->progressTicker->modelLoadingProgress(), 1.0);
    EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.requestedLocaleIdentifier.startsWith(u"en"_s))
        << state->systemSpeech().appleSpeechCapabilityStorage.requestedLocaleIdentifier.toStdString();

    // The user's first recording, kept in the library of the fresh home,
    // whose empty index the start-up load has read.
    const QList<std::shared_ptr<Message>> loaded = storage.loadMessages();
    EXPECT_TRUE(loaded.isEmpty());
    state->setMessages(loaded);
    // Checked before the folder is made: if the library resolved to somewhere outside the test's
    // home, the test stops here and writes nothing there.
    ASSERT_TRUE(storage.audioDirectory(MessageSourceType::recorded).startsWith(home.path()));
    const QString folder = storage.audioDirectory(MessageSourceType::recorded);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString audio = folder + u"/first.wav"_s;
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(audio, SpeechFixtures::kSentence));
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 22:00"_s, harness.clock.nowSeconds(),
                                          MessageSourceType::recorded, std::nullopt);
    // The note starts with the placeholder of a running transcription. That text has letters
    // itself, so the letter check further down is to be read together with the status and receipt
    // checks.
    note->setText(StatusTexts::kTranscribing.text());
    note->setRawText(StatusTexts::kTranscribing.text());
    setAudioFileURL(*note, QUrl::fromLocalFile(audio), false, harness.clock);
    QList<std::shared_ptr<Message>> notes = state->messages();
    notes.append(note);
    state->setMessages(notes);
    state->refreshMessageIndexCaches();
    // Set by hand, because the index was read through the storage directly and not through the
    // state's own load. It comes before the save that follows.
    state->library().hasLoadedMessageIndex = true;
    ASSERT_TRUE(state->library().saveMessages());

    // done and error are written through pointers by the driver, so both are declared before it
    // and outlive it. The driver must stay in a named variable while the run is waited for.
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver = runtask_detail::driveVoid(
        state->dispatch().transcribeMessage(note, std::nullopt, QUrl::fromLocalFile(audio), false), &error, &done);
    ASSERT_TRUE(spinUntil([&] { return done; }, kFreshProfileRunBound)) << "the run did not end";
    // An exception from the run is thrown again here, so that GoogleTest reports its message
    // instead of a puzzling failure in the checks below.
    if (error)
        std::rethrow_exception(error);

    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal) << note->text().size();
    EXPECT_TRUE(freshProfileTextHasLetters(note->text())) << note->text().size() << " characters";
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->backend, u"appleSpeechTranscriber"_s);
    EXPECT_EQ(note->asrRouteReceipt()->requestedLanguage, user.requested);
    EXPECT_EQ(note->asrRouteReceipt()->resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
    EXPECT_EQ(note->asrRouteReceipt()->segmentation, u"apple_speechanalyzer_file_final"_s);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isTranscribing());

    // What a next start reads from the fresh home.
    storage.waitForPendingSaves();
    // A second storage over the same settings and home has none of the first one's memory, so what
    // it loads comes from disk. The pending saves must be finished first, or it could read an
    // older index.
    TranscriptStorage fresh(TranscriptStorageEnvironment::forLinux(harness.settings, LinuxFileOps::shared(), dialogs,
                                                                   bookmarks, harness.clock, benchmark));
    const QList<std::shared_ptr<Message>> stored = fresh.loadMessages();
    ASSERT_EQ(stored.size(), 1);
    // Compared as JSON rows, which covers each field that is written to the index at once. Message
    // objects are held by pointer, so comparing the pointers would say nothing about their
    // content.
    EXPECT_EQ(QJsonDocument(messageRowJson(*stored.front())).toJson(), QJsonDocument(messageRowJson(*note)).toJson());
    // The state goes first, while the storage, decoder and speech objects it uses still exist. The
    // second wait then lets saves that are still queued finish before the home folder is
    // destroyed.
    state.reset();
    storage.waitForPendingSaves();
}
