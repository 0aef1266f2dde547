// The speaker button's label, value text and popover on a note's page, over
// the real capability and a real diarization manager whose state the tests
// set, and the pure rules behind them.
#include "ui/detail/DetailPageSpeakers.h"

#include "DetailSpeakersFixture.h"
#include "ui/detail/DetailSpeakerPresentation.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
namespace presentation = DetailSpeakerPresentation;

namespace {

// One line in the timed form, start and end in brackets and then the text. A note given this
// already has its timestamps; a note with plain text only starts at timestampRequired, which the
// last test relies on.
const QString kNoteTimedLines = u"[00:00:00.000 --> 00:00:02.000] Hello there"_s;

} // namespace

// Megabytes of 10^6 bytes, halves away from zero, received never above total.
TEST(DetailSpeakerPresentation, downloadPhraseCountsWholeMegabytes) {
    // progress is a fraction of totalBytes, not a byte count. expected is optional because some
    // phases have no phrase at all, which is a different result from an empty one.
    struct Case {
        const char* name;
        double progress;
        qint64 totalBytes;
        std::optional<SpeakerProgressText> expected;
    };
    // The received amount is progress, held to 0 through 1, times the total, and both are then
    // rounded. Half of 3,000,000 is 1.5 MB, which rounds up to 2 of 3. For 1,499,999 bytes the
    // total rounds down to 1 and the received 0.75 MB rounds up to 1, so the phrase reads 1/1. A
    // size of zero or less cannot be counted against, so it gets the phrase without numbers.
    const Case cases[] = {
        {"no size known", 0.3, 0, SpeakerProgressText::downloadingUnknownSize()},
        {"a negative size", 0.3, -5, SpeakerProgressText::downloadingUnknownSize()},
        {"1,499,999 bytes half done", 0.5, 1'499'999, SpeakerProgressText::downloading(1, 1)},
        {"half of 3 MB", 0.5, 3'000'000, SpeakerProgressText::downloading(2, 3)},
        {"past the end", 1.7, 480'000'000, SpeakerProgressText::downloading(480, 480)},
        {"a negative progress", -0.4, 480'000'000, SpeakerProgressText::downloading(0, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::downloadingModels(c.progress, c.totalBytes)),
                  c.expected);
    }
    // The 0.4 leaves no mark on this phrase: the percentage is made apart from it, by percentText,
    // and joined to it only in the button's value text.
    EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::identifying(0.4)),
              SpeakerProgressText::detecting());
    EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::extractingModels()),
              SpeakerProgressText::extracting());
    EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::verifyingModels()),
              SpeakerProgressText::verifying());
    EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::preparingModels()),
              SpeakerProgressText::preparing());
    // These two phases are busy but have no phrase. A page waiting on another note's run therefore
    // shows the bare percentage, as the page test below expects.
    EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::waitingForTranscription()), std::nullopt);
    EXPECT_EQ(presentation::progressTextForPhase(SpeakerLabelBusyPhase::rebuildingTimestamps()), std::nullopt);
}

// The percentage never reads 100 %, and a download's megabytes stand for it.
TEST(DetailSpeakerPresentation, percentageFollowsTheManagerAndStopsAt99) {
    // phrase is an input here, not a result: the same manager state can give a percentage or none,
    // depending on the phrase that goes with it.
    struct Case {
        const char* name;
        DiarizationManagerState state;
        std::optional<SpeakerProgressText> phrase;
        std::optional<QString> expected;
    };
    // Both downloads stand at 0.25. The one of unknown size reads 25%, while the one of 4,000,000
    // bytes already says 1 of 4 MB, so a percentage would tell the same thing twice. 0.999 and 1.0
    // both stop at 99%, and -0.3 is raised to 0%. Preparing and idle carry no progress and give
    // nothing.
    const Case cases[] = {
        {"identifying 42 %", DiarizationManagerState::diarizing(0.42), SpeakerProgressText::detecting(), u"42%"_s},
        {"0.999", DiarizationManagerState::diarizing(0.999), SpeakerProgressText::detecting(), u"99%"_s},
        {"1.0", DiarizationManagerState::diarizing(1.0), SpeakerProgressText::detecting(), u"99%"_s},
        {"negative", DiarizationManagerState::diarizing(-0.3), SpeakerProgressText::detecting(), u"0%"_s},
        {"an unknown download", DiarizationManagerState::downloadingModels(0.25, 0),
         SpeakerProgressText::downloadingUnknownSize(), u"25%"_s},
        {"a download in megabytes", DiarizationManagerState::downloadingModels(0.25, 4'000'000),
         SpeakerProgressText::downloading(1, 4), std::nullopt},
        {"preparing", DiarizationManagerState::preparingModels(), SpeakerProgressText::preparing(), std::nullopt},
        {"idle", DiarizationManagerState::idle(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presentation::percentText(c.state, c.phrase), c.expected);
    }
}

// The phrase needs 560 points, 750 with the search open, 60 more in edit mode.
TEST(DetailSpeakerPresentation, progressPhraseNeedsTheWidthOfItsPageState) {
    struct Case {
        double width;
        bool searching;
        bool bulkEdit;
        bool allows;
    };
    // Each limit is tested exactly on its value, which passes, and 0.1 below it, which fails, so
    // the comparison must include the limit. The edit mode's 60 adds to whichever base applies:
    // 560 + 60 = 620 without the search and 750 + 60 = 810 with it. A width of 0 allows no phrase.
    const Case cases[] = {
        {560, false, false, true},  {559.9, false, false, false}, {750, true, false, true},
        {749.9, true, false, false}, {620, false, true, true},    {619.9, false, true, false},
        {810, true, true, true},     {809.9, true, true, false},  {0, false, false, false},
    };
    for (const Case& c : cases) {
        // These rows have no name, so the trace is built from their inputs to tell which one
        // failed.
        SCOPED_TRACE(testing::Message() << c.width << " searching " << c.searching << " bulk " << c.bulkEdit);
        // A new page state for each row keeps one row's flags from reaching the next, and leaves
        // the fields not set here at their defaults.
        presentation::PageState page;
        page.pageWidth = c.width;
        page.isSearching = c.searching;
        page.isBulkEditMode = c.bulkEdit;
        EXPECT_EQ(presentation::progressLabelAllowsText(page), c.allows);
    }
}

// The button's label by the first rule that applies: a restore shows the
// ring whatever the state; a busy state the progress label; a shown speaker
// view the filled symbol.
TEST(DetailSpeakerPresentation, labelFollowsRestoreThenBusyThenTheSpeakerView) {
    // kind depends on the state and the page, symbol on the state alone. The restoring rows
    // therefore still expect a symbol, although the ring is what gets shown.
    struct Case {
        const char* name;
        SpeakerLabelCapabilityState state;
        bool restoring;
        presentation::LabelKind kind;
        QString symbol;
    };
    // The second row is both restoring and busy and expects the ring, which fixes the order of the
    // two rules. The waiting row expects a progress label although that phase has no phrase, so
    // the kind must not be worked out from the phrase. Of the rows here, only completed(true)
    // fills the symbol; completed(false) has speakers but hides them.
    const Case cases[] = {
        {"restoring while ready", SpeakerLabelCapabilityState::ready(), true, presentation::LabelKind::ring,
         u"person.2"_s},
        {"restoring while busy", SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::identifying(0.2)), true,
         presentation::LabelKind::ring, u"person.2"_s},
        {"busy", SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription()), false,
         presentation::LabelKind::progressLabel, u"person.2"_s},
        {"shown speakers", SpeakerLabelCapabilityState::completed(true), false, presentation::LabelKind::symbol,
         u"person.2.fill"_s},
        {"hidden speakers", SpeakerLabelCapabilityState::completed(false), false, presentation::LabelKind::symbol,
         u"person.2"_s},
        {"failed", SpeakerLabelCapabilityState::failed(u"x"_s), false, presentation::LabelKind::symbol,
         u"person.2"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presentation::PageState page;
        page.isRestoringSpeakerMedia = c.restoring;
        EXPECT_EQ(presentation::labelKind(c.state, page), c.kind);
        EXPECT_EQ(presentation::labelSymbol(c.state), c.symbol);
    }
}

// What the popover explains and offers for each kind of lost media.
TEST(DetailSpeakerPresentation, popoverOffersTheRecoveryThatFitsTheNote) {
    using Action = presentation::PopoverAction;
    const QUrl audio = QUrl::fromLocalFile(u"/data/a.m4a"_s);
    // The audio comes first and the video second, in the order of the aggregate's members.
    const auto media = [](TranscriptAudioAvailability a, TranscriptVideoSourceAvailability v) {
        return TranscriptMediaAvailability{a, v};
    };
    // The same value goes into a row's media and into its audioMissing state, so the two halves of
    // the capability agree about the audio.
    const auto missing = TranscriptAudioAvailability::missing(audio);
    const auto videoThere = TranscriptVideoSourceAvailability::available(QUrl::fromLocalFile(u"/v.mp4"_s));
    // A video that cannot be opened is still a video: it leads to locating the video file, whereas
    // notVideo leads to the audio file or to no action.
    const auto videoGone = TranscriptVideoSourceAvailability::unavailable(u"v.mp4"_s);
    const auto notVideo = TranscriptVideoSourceAvailability::notVideo();
    // error is the message of a failed speaker action, and nullopt means none has failed. It is
    // separate from a failed state, which carries its own text.
    struct Case {
        const char* name;
        TranscriptMediaAvailability media;
        SpeakerLabelCapabilityState state;
        bool video;
        bool meeting;
        bool restoring;
        std::optional<QString> error;
        QString message;
        Action action;
    };
    // The first two rows differ only in the error. While the audio is missing the explanation
    // stays the same, but the action moves from restoring to locating the video, since restoring
    // has just failed. On a ready note the error itself becomes the message, with a retry. A
    // running restore turns the action into progress and leaves the message alone.
    const Case cases[] = {
        {"a video whose video opens", media(missing, videoThere), SpeakerLabelCapabilityState::audioMissing(missing),
         true, false, false, std::nullopt,
         u"The extracted audio is missing. Murmurscribe can restore it from the original video without changing your "
         "transcript."_s,
         Action::restoreVideoAudio},
        {"the same after a failed restore", media(missing, videoThere),
         SpeakerLabelCapabilityState::audioMissing(missing), true, false, false, u"The restored audio could not be "
                                                                                  "decoded."_s,
         u"The extracted audio is missing. Murmurscribe can restore it from the original video without changing your "
         "transcript."_s,
         Action::locateVideo},
        {"a video whose video is gone", media(missing, videoGone), SpeakerLabelCapabilityState::audioMissing(missing),
         true, false, false, std::nullopt,
         u"The extracted audio is missing and the original video cannot be opened. Locate the original video to "
         "restore speaker identification."_s,
         Action::locateVideo},
        {"restoring", media(missing, videoThere), SpeakerLabelCapabilityState::audioMissing(missing), true, false,
         true, std::nullopt,
         u"The extracted audio is missing. Murmurscribe can restore it from the original video without changing your "
         "transcript."_s,
         Action::progress},
        {"a meeting without audio", media(missing, notVideo), SpeakerLabelCapabilityState::audioMissing(missing),
         false, true, false, std::nullopt,
         u"The retained audio file cannot be found. Select the original audio file to restore it."_s, Action::none},
        {"a note without audio", media(TranscriptAudioAvailability::notAttached(), notVideo),
         SpeakerLabelCapabilityState::audioMissing(TranscriptAudioAvailability::notAttached()), false, false, false,
         std::nullopt, u"No audio is attached to this transcript. Select the original audio file to identify speakers."_s,
         Action::locateAudio},
        {"removed by the storage policy",
         media(TranscriptAudioAvailability::removed(TranscriptAudioRemovalReason::automaticRetention), notVideo),
         SpeakerLabelCapabilityState::audioMissing(
             TranscriptAudioAvailability::removed(TranscriptAudioRemovalReason::automaticRetention)),
         false, false, false, std::nullopt,
         u"The retained audio was removed by your storage policy. Select the original file to identify speakers."_s,
         Action::locateAudio},
        {"a failed run", media(TranscriptAudioAvailability::available(audio), notVideo),
         SpeakerLabelCapabilityState::failed(u"No speakers were detected in this audio"_s), false, false, false,
         std::nullopt, u"No speakers were detected in this audio"_s, Action::retry},
        {"an error on a ready note", media(TranscriptAudioAvailability::available(audio), notVideo),
         SpeakerLabelCapabilityState::ready(), false, false, false, u"Speaker identification is not available in "
                                                                    "this build"_s,
         u"Speaker identification is not available in this build"_s, Action::retry},
        {"the video gone, its audio kept", media(TranscriptAudioAvailability::available(audio), videoGone),
         SpeakerLabelCapabilityState::sourceUnavailable(), true, false, false, std::nullopt,
         u"The original video is unavailable, but its retained audio can still be used to identify speakers."_s,
         Action::none},
        {"ready", media(TranscriptAudioAvailability::available(audio), notVideo), SpeakerLabelCapabilityState::ready(),
         false, false, false, std::nullopt,
         u"Murmurscribe will prepare any required timestamps or speaker model automatically."_s, Action::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presentation::PageState page;
        page.isRestoringSpeakerMedia = c.restoring;
        page.speakerActionErrorMessage = c.error;
        const SpeakerLabelCapability capability{c.state, c.media};
        EXPECT_EQ(presentation::popoverMessage(capability, c.video, page), c.message);
        // The meeting flag goes only to the action, so it can change what is offered but never the
        // text.
        EXPECT_EQ(presentation::popoverAction(capability, c.video, c.meeting, page), c.action);
    }
    // Where no speaker model can run at all, a failure offers no retry.
    presentation::PageState noModel;
    // The rows above get a retry without touching this flag, so its default must allow one.
    // Turning it off is the only difference from the row with an error on a ready note.
    noModel.speakerModelRuns = false;
    noModel.speakerActionErrorMessage = u"Speaker identification is not available in this build"_s;
    const SpeakerLabelCapability ready{SpeakerLabelCapabilityState::ready(),
                                       media(TranscriptAudioAvailability::available(audio), notVideo)};
    EXPECT_EQ(presentation::popoverAction(ready, false, false, noModel), Action::none);
    // A retry can also come from the failed state itself, so that path needs its own check with
    // the flag off.
    const SpeakerLabelCapability failed{SpeakerLabelCapabilityState::failed(u"x"_s),
                                        media(TranscriptAudioAvailability::available(audio), notVideo)};
    EXPECT_EQ(presentation::popoverAction(failed, false, false, noModel), Action::none);
}

// The shared fixture is a plain second base, so googletest builds a new one for each test and no
// manager state carries over. Each test adds its note and opens speakerPage on it before reading
// speakerPart.
class DetailPageSpeakersTest : public ::testing::Test, public DetailSpeakersFixture {};

// A run of this note reads its phase and the shared progress; a run of
// another note leaves this page waiting, without a phrase but with the
// other run's percentage.
TEST_F(DetailPageSpeakersTest, buttonValueTellsThePhaseAndTheSharedProgress) {
    const std::shared_ptr<Message> note = addNote(u"Hello there"_s);
    // With timed lines set before the page opens, the note does not start out in need of
    // timestamps.
    note->setTimestampedText(kNoteTimedLines);
    DetailedTranscriptionViewModel& page = speakerPage(note);
    DiarizationManager& manager = parts->manager;

    // The active message ID decides whose run this is. The state set next reads as this note's own
    // run only because the ID matches.
    manager.setActiveMessageID(note->id());
    manager.setState(DiarizationManagerState::diarizing(0.42));
    EXPECT_EQ(speakerPart->labelKind(), DetailPageSpeakers::ProgressLabel);
    // The value text is the phrase and the percentage joined by a comma; the progress itself is
    // passed on as the plain fraction 0.42.
    EXPECT_EQ(speakerPart->accessibilityValue(), u"Identifying speakers, 42%"_s);
    EXPECT_EQ(page.speakerProgress(), u"Identifying speakers, 42%"_s);
    EXPECT_EQ(speakerPart->progressVariant(), QVariant(0.42));
    EXPECT_FALSE(page.speakerButtonEnabled());

    manager.setState(DiarizationManagerState::downloadingModels(0.5, 1'499'999));
    // The megabytes replace the percentage, so no comma part follows. Half of 1,499,999 bytes is
    // about 0.75 MB, rounded to 1.
    EXPECT_EQ(speakerPart->accessibilityValue(), u"Downloading model 1/1 MB"_s);

    // A fresh ID stands for some other note. The manager is shared, so its run keeps this page
    // busy too.
    manager.setActiveMessageID(QUuid::createUuid());
    manager.setState(DiarizationManagerState::diarizing(0.42));
    EXPECT_EQ(speakerPart->capability().state,
              SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription()));
    // An invalid QVariant means no phrase, as distinct from an empty string.
    EXPECT_EQ(speakerPart->progressTextVariant(), QVariant());
    EXPECT_EQ(speakerPart->accessibilityValue(), u"42%"_s);

    // Clearing both the ID and the state ends the run, and the page must follow without being
    // opened again: symbol back, value empty, button on.
    manager.setActiveMessageID(std::nullopt);
    manager.setState(DiarizationManagerState::idle());
    EXPECT_EQ(speakerPart->labelKind(), DetailPageSpeakers::SymbolLabel);
    EXPECT_EQ(speakerPart->accessibilityValue(), QString());
    EXPECT_TRUE(page.speakerButtonEnabled());
}

// While a restore runs the toolbar shows the ring and the button is off,
// whatever the capability.
TEST_F(DetailPageSpeakersTest, restoreShowsTheRingAndDisablesTheButton) {
    const std::shared_ptr<Message> note = addNote(u"Hello there"_s);
    DetailedTranscriptionViewModel& page = speakerPage(note);
    // The restore is a flag of the page, not a state of the manager, which has been given no run
    // at this point.
    page.setRestoringSpeakerMedia(true);
    EXPECT_EQ(speakerPart->labelKind(), DetailPageSpeakers::RingLabel);
    EXPECT_FALSE(page.speakerButtonEnabled());
    // Making this note the active one must not displace the ring or bring up a phrase, since the
    // restore rule comes first.
    parts->manager.setActiveMessageID(note->id());
    EXPECT_EQ(speakerPart->labelKind(), DetailPageSpeakers::RingLabel);
    EXPECT_EQ(speakerPart->progressTextVariant(), QVariant());
}

// The program's build has no speaker model runtime: the button's run is
// refused at once and the popover says so, and a note without timed lines
// is not transcribed again for a run that cannot start.
TEST_F(DetailPageSpeakersTest, unavailableRuntimeRefusesAtOnceWithoutRebuildingTimestamps) {
    LogCapture log;
    const std::shared_ptr<Message> note = addNote(u"Hello there"_s);
    DetailedTranscriptionViewModel& page = speakerPage(note);
    // This is what gives the test its meaning: a run on this note would first have to rebuild its
    // timestamps, so the zero recoveries below show that the refusal came before that step.
    EXPECT_EQ(page.speakerLabelCapability(), SpeakerLabelCapabilityState::timestampRequired());

    page.speakerLabelAction();
    // Queued work gets its turn before the checks, so the expectations see the settled result of
    // the action.
    runTurns();

    EXPECT_EQ(notesHost.recoveries, 0);
    EXPECT_FALSE(speakerPart->isPreparingSpeakerTimestamps());
    // The refusal opens the popover by itself, and its error takes the place of the text for the
    // note's state.
    EXPECT_TRUE(page.showSpeakerCapabilityPopover());
    EXPECT_EQ(page.speakerActionErrorMessage(), u"Speaker identification is not available in this build"_s);
    EXPECT_EQ(page.speakerPopoverText(), u"Speaker identification is not available in this build"_s);
    EXPECT_EQ(speakerPart->popoverAction(), DetailPageSpeakers::NoAction) << "a retry could only fail again";
    // A run that never started must not be recorded on the note as an attempt.
    EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    // This has to be an ASSERT: constLast on an empty list is undefined, so the test must stop
    // here if nothing was announced.
    ASSERT_FALSE(announcer.posted.isEmpty());
    EXPECT_EQ(announcer.posted.constLast().text,
              u"Speaker identification failed. Speaker identification is not available in this build"_s);
}
