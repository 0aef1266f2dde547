// Speaker identification started from a note's page and run for real to its
// end: the real manager over the toy speaker model, which the model store
// downloads over loopback TLS as the program downloads its own, on sox-made
// tones; and a note without timed lines whose lines are first rebuilt
// through the system speech path over the machine's PocketSphinx.
#include "ui/detail/DetailPageSpeakers.h"

#include "DetailSpeakersFixture.h"
#include "speakers/manager/ToneFiles.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "speakers/Nemotron3SpeakerModelInstallation.h"
#include "speakers/SpeakerTimestampPreparation.h"
#include "state/SystemSpeechPath.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "ui/design/VoiceOverAnnouncements.h"

#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kRealRunArchivePath = u"/DiarizerNemotron3-c128w8a8-20261102.zip";


// pocketsphinx-testdata's recording of a man saying "go forward ten meters":
// 16 kHz mono 16-bit samples without a header.
const QString kGoForwardRecording = u"/usr/share/pocketsphinx/test/data/goforward.raw"_s;
const QString kGoForwardText = u"Go forward ten meters."_s;

// Has sox put the headerless recording into a WAV file, with a 300 Hz hum
// under the voice loud enough for the toy model's first speaker; whether it
// did. The hum stands in for a voice the toy model can tell.
bool writeGoForwardOverHum(const QString& folder, const QString& path) {
    const QString speech = folder + u"/goforward-speech.wav"_s;
    const QString hum = folder + u"/goforward-hum.wav"_s;
    QProcess sox;
    sox.start(u"sox"_s, {u"-t"_s, u"raw"_s, u"-r"_s, u"16000"_s, u"-e"_s, u"signed-integer"_s, u"-b"_s, u"16"_s,
                         u"-c"_s, u"1"_s, kGoForwardRecording, speech});
    if (!sox.waitForFinished(kHangBoundMs) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return false;
    if (!writeToneFile(hum, 16'000, 1, 300, 2.8, 0.3))
        return false;
    QProcess mix;
    mix.start(u"sox"_s, {u"-m"_s, speech, hum, path, u"trim"_s, u"0"_s, u"2.786"_s});
    return mix.waitForFinished(kHangBoundMs) && mix.exitStatus() == QProcess::NormalExit && mix.exitCode() == 0;
}

// What the speaker button showed while a run went on: each change of its
// capability's kind and of its progress phrase, in order, without repeats.
struct ShownSpeakerSteps {
    void watch(DetailedTranscriptionViewModel& page, DetailPageSpeakers& speakers) {
        QObject::connect(&page, &DetailedTranscriptionViewModel::speakerChanged, &page, [this, &page, &speakers] {
            const SpeakerLabelCapabilityState::Kind kind = page.speakerLabelCapability().kind;
            if (kinds.isEmpty() || kinds.constLast() != kind)
                kinds.append(kind);
            const QVariant text = speakers.progressTextVariant();
            if (text.isValid()) {
                const SpeakerProgressText::Kind phase = text.value<SpeakerProgressText>().kind();
                if (phases.isEmpty() || phases.constLast() != phase)
                    phases.append(phase);
            }
            if (speakers.isPreparingSpeakerTimestamps())
                sawPreparing = true;
        });
    }
    QList<SpeakerLabelCapabilityState::Kind> kinds;
    QList<SpeakerProgressText::Kind> phases;
    bool sawPreparing = false;
};

// The page's speaker part over a manager whose store downloads the toy
// model, the installation read from that store as the program reads it.
class DetailSpeakerRealRunsTest : public ::testing::Test, public DetailSpeakersFixture {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"zip"_s, u"unzip"_s, u"sox"_s}));
        spec = serveToySpeakerModel(modelDir, server, kRealRunArchivePath.toString());
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        useRuntime(toy, spec, options);
        storeInstallation = std::make_unique<Nemotron3SpeakerModelInstallation>(parts->store, spec);
        makeSpeakers = [this](std::shared_ptr<Message> note) -> std::unique_ptr<DetailSpeakers> {
            DetailPageSpeakers::Services base = speakerServices();
            auto made = std::make_unique<DetailPageSpeakers>(
                DetailPageSpeakers::Services{
                    .state = base.state,
                    .diarization = base.diarization,
                    .notes = base.notes,
                    .speakerModel = *storeInstallation,
                    .dialogs = base.dialogs,
                    .timers = base.timers,
                    .announcer = base.announcer,
                    .media = base.media,
                    .meetingSegments = base.meetingSegments,
                    .showsSpeakerView = base.showsSpeakerView,
                },
                std::move(note));
            speakerPart = made.get();
            return made;
        };
        QObject::connect(&parts->manager, &DiarizationManager::stateChanged, &parts->manager,
                         [this] { managerStates.push_back(parts->manager.state()); });
    }

    // The pages and the manager go before the runtime, the installation and
    // the served model they use, which this class holds.
    void TearDown() override {
        pages.clear();
        speakerPart = nullptr;
        parts.reset();
    }

    // A listed recorded note over `audioPath`.
    std::shared_ptr<Message> noteOver(const QString& audioPath, const QString& text) {
        const std::shared_ptr<Message> note = notes.addNote(MessageSourceType::recorded, text);
        note->setRawText(text);
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
        return note;
    }

    // Turns the event loop, the page's own later turns among it, until the
    // manager has let go of the run and nothing of it waits any more.
    bool waitForTheRunToEnd(const std::shared_ptr<Message>& note) {
        const bool ended = spinUntil([&] {
            runTurns();
            return !speakerPart->isPreparingSpeakerTimestamps() && !parts->manager.isRunning() &&
                   parts->manager.activeMessageID() != note->id() && note->diarizationLastAttemptReceipt() &&
                   note->diarizationLastAttemptReceipt()->terminal != DiarizationRunReceipt::Terminal::inProgress;
        });
        runTurns();
        return ended;
    }

    QString logText() const { return log.lines().join(u"\n"_s); }

    LogCapture log;
    TempDir modelDir;
    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    Nemotron3ModelSpec spec;
    ToySpeakerModelRuntime toy;
    std::unique_ptr<Nemotron3SpeakerModelInstallation> storeInstallation;
    std::vector<DiarizationManagerState> managerStates;
};

} // namespace

// The button's command on a note of two tones with timed lines: the store
// downloads and unpacks the model, the run finds both tones, the note shows
// its speakers, the button becomes the speaker view's switch, and no alert
// comes up.
TEST_F(DetailSpeakerRealRunsTest, theButtonIdentifiesTwoToneSpeakers) {
    const QString audioPath = modelDir.file(u"two-voices.wav"_s);
    ASSERT_TRUE(writeTwoToneSpeakers(modelDir.file(u"tone-"_s), audioPath));
    const std::shared_ptr<Message> note = noteOver(audioPath, kTwoToneSpeakersText);
    note->setRawTimestampedText(kTwoToneSpeakersLines);
    note->setTimestampedText(kTwoToneSpeakersLines);
    DetailedTranscriptionViewModel& page = speakerPage(note);
    ShownSpeakerSteps shown;
    shown.watch(page, *speakerPart);
    ASSERT_EQ(page.speakerLabelCapability().kind, SpeakerLabelCapabilityState::Kind::modelRequired);

    page.speakerLabelAction();
    ASSERT_TRUE(waitForTheRunToEnd(note)) << logText().toStdString();

    // Two turns, each over its tone.
    ASSERT_TRUE(note->speakerTurns()) << logText().toStdString();
    const QList<SpeakerTurn> turns = *note->speakerTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].speakerId, u"S1"_s);
    EXPECT_NEAR(turns[0].startTime, 1.0, 0.1);
    EXPECT_NEAR(turns[0].endTime, 3.0, 0.1);
    EXPECT_EQ(turns[1].speakerId, u"S2"_s);
    EXPECT_NEAR(turns[1].startTime, 4.0, 0.1);
    EXPECT_NEAR(turns[1].endTime, 6.0, 0.1);
    EXPECT_TRUE(note->hasSpeakerAttribution());
    ASSERT_TRUE(note->diarizationRunReceipt());
    EXPECT_EQ(note->diarizationRunReceipt()->terminal, DiarizationRunReceipt::Terminal::complete);
    EXPECT_EQ(note->diarizationRunReceipt()->finalSpeakerCount, 2);
    EXPECT_TRUE(storeInstallation->isInstalled());
    EXPECT_EQ(server.requestCount(kRealRunArchivePath.toString()), 1);

    // The button went from asking for the model through the run's phases,
    // in their order, to the finished result.
    EXPECT_EQ(shown.kinds, (QList<SpeakerLabelCapabilityState::Kind>{SpeakerLabelCapabilityState::Kind::modelRequired,
                                                                     SpeakerLabelCapabilityState::Kind::busy,
                                                                     SpeakerLabelCapabilityState::Kind::completed}));
    using Phase = SpeakerProgressText::Kind;
    const qsizetype detected = shown.phases.indexOf(Phase::detecting);
    ASSERT_NE(detected, -1);
    EXPECT_EQ(shown.phases.first(detected + 1), (QList<Phase>{Phase::preparing, Phase::downloading, Phase::extracting,
                                                             Phase::preparing, Phase::detecting}));
    EXPECT_FALSE(shown.sawPreparing) << "timed lines were there: nothing to rebuild";

    const SpeakerLabelCapabilityState after = page.speakerLabelCapability();
    EXPECT_EQ(after.kind, SpeakerLabelCapabilityState::Kind::completed);
    EXPECT_FALSE(speakerPart->progressTextVariant().isValid());
    EXPECT_TRUE(speakerPart->accessibilityValue().isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(page.speakerActionErrorMessage(), std::nullopt);
    EXPECT_FALSE(page.showSpeakerCapabilityPopover());
    ASSERT_FALSE(announcer.posted.isEmpty());
    EXPECT_EQ(announcer.posted.constLast().text, speakerIdentificationAnnouncementText(true, std::nullopt));
    EXPECT_EQ(notesHost.recoveries, 0);
}

// A note without timed lines: the button's command first rebuilds them
// through the system speech path over PocketSphinx, the button shows the
// rebuild while it runs, then the run goes on over the toy model with the
// lines the note now keeps.
TEST_F(DetailSpeakerRealRunsTest, aNoteWithoutTimedLinesIsPreparedOverPocketSphinxFirst) {
    REQUIRE_ENGLISH_SPEECH_MODEL();
    REQUIRE_NOTHING_MISSING(QFile::exists(kGoForwardRecording) ? QString() : u"the package pocketsphinx-testdata"_s);
    const QString audioPath = modelDir.file(u"goforward-over-hum.wav"_s);
    ASSERT_TRUE(writeGoForwardOverHum(modelDir.path(), audioPath));

    // The system speech path as the program builds it, in a state of its
    // own whose dispatch the note host asks for the lines.
    struct SpeechPath {
        explicit SpeechPath(StateHarness& harness) : path(harness, settings) {
            settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
            VirevidStateServices services =
                harness.servicesWith(settings, harness.clock, harness.library, harness.messageIndex);
            path.install(services);
            state = std::make_unique<VirevidState>(services, true);
            state->setSelectedLanguageCode(u"en"_s);
        }
        FakeSettingsStore settings;
        SystemSpeechPath path;
        std::unique_ptr<VirevidState> state;
    };
    SpeechPath speech(harness);

    const std::shared_ptr<Message> note = noteOver(audioPath, kGoForwardText);
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    note->setTranscriptionStatusIsAuthoritative(true);
    ASSERT_TRUE(needsSpeakerTimestampRebuild(*note));
    DetailedTranscriptionViewModel& page = speakerPage(note);

    struct Asked {
        bool preparing = false;
        SpeakerLabelCapabilityState::Kind kind = SpeakerLabelCapabilityState::Kind::ready;
        std::optional<SpeakerLabelBusyPhase::Kind> phase;
        bool managerRunning = false;
    };
    std::optional<Asked> asked;
    std::optional<std::optional<QString>> answer;
    notesHost.recovery = [&](std::shared_ptr<Message> recovered) -> QCoro::Task<std::optional<QString>> {
        const SpeakerLabelCapabilityState shownNow = page.speakerLabelCapability();
        asked = Asked{speakerPart->isPreparingSpeakerTimestamps(), shownNow.kind,
                      shownNow.busyPhase ? std::optional(shownNow.busyPhase->kind) : std::nullopt,
                      parts->manager.isRunning()};
        QCoro::Task<std::optional<QString>> recovering = speech.state->dispatch().recoverTimestamps(recovered);
        std::optional<QString> lines = co_await std::move(recovering);
        answer = lines;
        co_return lines;
    };
    ShownSpeakerSteps shown;
    shown.watch(page, *speakerPart);

    page.speakerLabelAction();
    ASSERT_TRUE(waitForTheRunToEnd(note)) << logText().toStdString();

    // Asked once, while the button showed the rebuild and before any run.
    EXPECT_EQ(notesHost.recoveries, 1);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->preparing);
    EXPECT_EQ(asked->kind, SpeakerLabelCapabilityState::Kind::busy);
    EXPECT_EQ(asked->phase, SpeakerLabelBusyPhase::Kind::rebuildingTimestamps);
    EXPECT_FALSE(asked->managerRunning);
    EXPECT_TRUE(shown.sawPreparing);
    EXPECT_FALSE(speakerPart->isPreparingSpeakerTimestamps());

    // PocketSphinx heard the recording: the note keeps its timed lines.
    ASSERT_TRUE(answer && *answer) << logText().toStdString();
    ASSERT_TRUE(note->timestampedText()) << logText().toStdString();
    EXPECT_TRUE(note->timestampedText()->startsWith(u"["_s)) << note->timestampedText()->toStdString();
    EXPECT_TRUE(note->timestampedText()->contains(u"-->"_s)) << note->timestampedText()->toStdString();
    EXPECT_FALSE(needsSpeakerTimestampRebuild(*note));
    EXPECT_EQ(note->text(), kGoForwardText);
    EXPECT_FALSE(harness.transcriptionGate.activeLease());

    // Then the run over the toy model: it identified the speech to its end.
    EXPECT_NE(std::find(managerStates.begin(), managerStates.end(), DiarizationManagerState::diarizing(0.0)),
              managerStates.end());
    EXPECT_EQ(server.requestCount(kRealRunArchivePath.toString()), 1);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::complete)
        << logText().toStdString();
    EXPECT_TRUE(note->hasSpeakerAttribution());
    ASSERT_TRUE(note->speakerTurns());
    ASSERT_EQ(note->speakerTurns()->size(), 1) << "one voice over one hum";
    EXPECT_EQ(note->speakerTurns()->constFirst().speakerId, u"S1"_s);
    EXPECT_EQ(page.speakerLabelCapability().kind, SpeakerLabelCapabilityState::Kind::completed);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(page.speakerActionErrorMessage(), std::nullopt);
    EXPECT_FALSE(page.showSpeakerCapabilityPopover());
}
