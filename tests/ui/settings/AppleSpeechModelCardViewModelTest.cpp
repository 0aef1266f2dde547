/*
 * Checks what the system speech card shows and does for each capability the state can hold.
 * CardGround puts the card over a real VirevidState and a fake speech system; most tests push a
 * snapshot into the state with store and read the card's badge, trailing slot and spoken value
 * back at once. Tests that start real work, such as a probe, a switch of backend or a release of
 * reservations, wait for it with settle or runPostedWork. The alert tests depend on whether the
 * card has been told that it appeared, because errors are shown only between appeared and
 * disappeared.
 */
#include "fakes/platform/FakeDialogService.h"
#include "state/StateSystemSpeech.h"
#include "support/HangBound.h"
#include "ui/speechmodels/AppleSpeechLanguagesPopoverViewModel.h"
#include "ui/speechmodels/AppleSpeechModelCardViewModel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Card = AppleSpeechModelCardViewModel;
using Reason = AppleSpeechCapabilityReason;
using Asset = AppleSpeechAssetState;

namespace {

// The card over a real state whose system speech service answers from fake
// locales: US English supported and installed.
struct CardGround {
    // The backend is seeded and the locales are offered before the state is made from those
    // services. The card comes last, so the language and the mappings are in place when it first
    // reads the state.
    CardGround() {
        harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
        speech.offer({u"en_US"_s}, {u"en_US"_s});
        state = std::make_unique<VirevidState>(speech.services(), true);
        state->setSelectedLanguageCode(u"en"_s);
        state->setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});
        card = std::make_unique<Card>(*state, dialogs);
    }
    // The card goes before the state it refers to. Posted work then runs while the harness and the
    // fakes it may use are still alive.
    ~CardGround() {
        card.reset();
        state.reset();
        runPostedWork();
    }
    // Puts a snapshot straight into the state without a probe. With the defaults the asset state
    // is unknown and no locale is resolved, so Reason::ready alone does not make the card ready.
    void store(Reason reason, Asset asset = Asset::unknown, QString requested = u"en-US"_s,
               std::optional<QString> resolved = std::nullopt) {
        AppleSpeechCapabilitySnapshot snapshot;
        snapshot.reason = reason;
        snapshot.assetState = asset;
        snapshot.requestedLocaleIdentifier = std::move(requested);
        snapshot.resolvedLocaleIdentifier = std::move(resolved);
        state->systemSpeech().storeAppleSpeechCapability(snapshot);
    }
    // The full set that a click needs: ready, assets installed and a resolved locale.
    void storeReady() { store(Reason::ready, Asset::installed, u"en-US"_s, u"en_US"_s); }
    static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, kHangBoundMs); }

    StateHarness harness;
    // Built from the harness, so it must stay declared after it.
    FakeSystemSpeech speech{harness};
    FakeDialogService dialogs;
    std::unique_ptr<VirevidState> state;
    std::unique_ptr<Card> card;
};

} // namespace

// One card goes through the rows in turn, so each row also checks that nothing of the row before
// is left. Percentages are cut, not rounded: 0.999 shows 99%, and 100% appears only at 1.0. A
// download without known progress shows 0%, like one that has just started.
TEST(AppleSpeechModelCardViewModel, showsTheBadgeControlAndSpokenValueOfEachCapability) {
    struct Case {
        const char* name;
        Reason reason;
        std::optional<double> progress;
        QString badge;
        Card::BadgeTone tone;
        Card::Trailing trailing;
        QString note;
        QString symbol;
        QString help;
        Card::ButtonTint tint;
        QString spoken;
    };
    const QString failedText = u"The system speech model could not be installed."_s;
    const Case cases[] = {
        {"checking", Reason::checking, {}, u"Checking…"_s, Card::QuietBadge, Card::Spinner, {}, {}, {},
         Card::PlainTint, u"Checking…, en-US"_s},
        {"ready elsewhere", Reason::ready, {}, {}, Card::QuietBadge, Card::EmptySlot, {}, {}, {}, Card::PlainTint,
         u"Installed, en-US"_s},
        {"unsupported locale", Reason::unsupportedLocale, {}, {}, Card::QuietBadge, Card::SlotNote,
         u"Language not supported"_s, {}, {}, Card::PlainTint, u"Language not supported, en-US"_s},
        {"rollout off", Reason::rolloutDisabled, {}, {}, Card::QuietBadge, Card::SlotNote, u"Unavailable"_s, {}, {},
         Card::PlainTint, u"Unavailable, en-US"_s},
        {"older system", Reason::unsupportedOS, {}, {}, Card::QuietBadge, Card::SlotNote, u"Unavailable"_s, {}, {},
         Card::PlainTint, u"Unavailable, en-US"_s},
        {"no hardware", Reason::unsupportedHardware, {}, {}, Card::QuietBadge, Card::SlotNote, u"Unavailable"_s, {},
         {}, Card::PlainTint, u"Unavailable, en-US"_s},
        {"asset required", Reason::assetRequired, {}, {}, Card::QuietBadge, Card::SlotButton, {},
         u"arrow.down.circle.fill"_s, u"Download"_s, Card::PlainTint, u"Download, en-US"_s},
        {"downloading, no progress", Reason::downloading, std::nullopt, u"0%"_s, Card::AccentBadge, Card::SlotButton,
         {}, u"stop.circle"_s, u"Cancel"_s, Card::MutedTint, u"Downloading, en-US"_s},
        {"downloading, started", Reason::downloading, 0.0, u"0%"_s, Card::AccentBadge, Card::SlotButton, {},
         u"stop.circle"_s, u"Cancel"_s, Card::MutedTint, u"Downloading, en-US"_s},
        {"downloading, nearly", Reason::downloading, 0.999, u"99%"_s, Card::AccentBadge, Card::SlotButton, {},
         u"stop.circle"_s, u"Cancel"_s, Card::MutedTint, u"Downloading, en-US"_s},
        {"downloading, done", Reason::downloading, 1.0, u"100%"_s, Card::AccentBadge, Card::SlotButton, {},
         u"stop.circle"_s, u"Cancel"_s, Card::MutedTint, u"Downloading, en-US"_s},
        {"failed", Reason::failed, {}, u"Failed"_s, Card::StrongBadge, Card::SlotButton, {},
         u"arrow.clockwise.circle.fill"_s, u"Retry — "_s + failedText, Card::WarningTint,
         failedText + u", en-US"_s},
    };
    CardGround ground;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress is set before the snapshot, so the card already has the row's value when the
        // reason changes. Rows without progress clear what an earlier row left.
        ground.state->setAppleSpeechDownloadProgress(c.progress);
        ground.store(c.reason);
        EXPECT_EQ(ground.card->badgeText(), c.badge);
        // The tone is compared only where a badge is shown; the tone in the other rows is a
        // filler.
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(ground.card->badgeTone(), c.tone);
        }
        EXPECT_EQ(ground.card->trailing(), c.trailing);
        EXPECT_EQ(ground.card->trailingNote(), c.note);
        // Symbol, help and tint belong to the button, so rows with a spinner, a note or an empty
        // slot do not check them.
        if (c.trailing == Card::SlotButton) {
            EXPECT_EQ(ground.card->buttonSymbol(), c.symbol);
            EXPECT_EQ(ground.card->buttonHelp(), c.help);
            EXPECT_EQ(ground.card->buttonTint(), c.tint);
        }
        EXPECT_EQ(ground.card->accessibleValue(), c.spoken);
        // This holds for the "ready elsewhere" row too, because store leaves its asset state
        // unknown and its locale unresolved.
        EXPECT_FALSE(ground.card->isReady());
    }
}

TEST(AppleSpeechModelCardViewModel, spokenValueNamesTheResolvedLocaleElseTheRequestedElseNone) {
    CardGround ground;
    // Both locales are present and differ in spelling, en-US requested and en_US resolved, so the
    // text shows which one was taken.
    ground.store(Reason::ready, Asset::installed, u"en-US"_s, u"en_US"_s);
    EXPECT_EQ(ground.card->accessibleValue(), u"Installed, en_US"_s);
    ground.store(Reason::unsupportedLocale, Asset::unsupported, u"xx-YY"_s);
    EXPECT_EQ(ground.card->accessibleValue(), u"Language not supported, xx-YY"_s);
    // With neither locale the status stands alone, without a trailing comma.
    ground.store(Reason::rolloutDisabled, Asset::unknown, QString());
    EXPECT_EQ(ground.card->accessibleValue(), u"Unavailable"_s);
}

TEST(AppleSpeechModelCardViewModel, tellsOnlyRealChanges) {
    CardGround ground;
    ground.store(Reason::assetRequired);
    // The spy is attached after the first snapshot, so that change is not counted.
    QSignalSpy changed(ground.card.get(), &Card::presentationChanged);
    // Progress counts only while downloading.
    ground.state->setAppleSpeechDownloadProgress(0.5);
    ground.state->setAppleSpeechDownloadProgress(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    ground.store(Reason::downloading);
    EXPECT_EQ(changed.count(), 1);
    // 0.001 is still 0%, the same as the unknown progress before it, so nothing visible changes
    // and no signal is sent. 0.42 moves the badge to 42% and sends the second one.
    ground.state->setAppleSpeechDownloadProgress(0.001);
    EXPECT_EQ(changed.count(), 1);
    ground.state->setAppleSpeechDownloadProgress(0.42);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(ground.card->badgeText(), u"42%"_s);
}

TEST(AppleSpeechModelCardViewModel, aClickSwitchesOnlyWhenReadyWithItsAssetsAndLocale) {
    CardGround ground;
    // Two incomplete snapshots are clicked: first a resolved locale without installed assets, then
    // installed assets without a resolved locale. Neither may switch the backend.
    ground.store(Reason::ready, Asset::availableToDownload, u"en-US"_s, u"en_US"_s);
    ground.card->tap();
    ground.store(Reason::ready, Asset::installed, u"en-US"_s);
    ground.card->tap();
    // A switch takes effect through posted work, so the queue is run before checking that the
    // backend stayed the same.
    runPostedWork();
    EXPECT_EQ(ground.state->activeBackend(), u"parakeet"_s);

    ground.storeReady();
    EXPECT_TRUE(ground.card->isReady());
    EXPECT_EQ(ground.card->trailing(), Card::EmptySlot);
    ground.card->tap();
    ASSERT_TRUE(CardGround::settle([&] { return ground.state->activeBackend() == u"appleSpeechTranscriber"_s; }));
    EXPECT_TRUE(CardGround::settle([&] { return ground.card->trailing() == Card::InUseMark; }));
}

TEST(AppleSpeechModelCardViewModel, probesOnAppearanceAndOnEachLanguageChangeWhileShown) {
    CardGround ground;
    // Starting from checking means that readiness can come only from the probe that the appearance
    // starts, which finds the offered en_US.
    ground.store(Reason::checking);
    ground.card->appeared();
    ASSERT_TRUE(CardGround::settle([&] { return ground.card->isReady(); }));
    // The number of queries one probe makes is not fixed here; the test compares counts before and
    // after instead.
    const int probes = ground.speech.locales.supportedQueries;
    EXPECT_GT(probes, 0);

    ground.state->setSelectedLanguageCode(u"de"_s);
    ASSERT_TRUE(CardGround::settle([&] { return ground.speech.locales.supportedQueries > probes; }));
    // Lets the probe for German finish before the count is taken, so that a late query is not
    // blamed on the change made off screen.
    runPostedWork();
    const int shownProbes = ground.speech.locales.supportedQueries;

    ground.card->disappeared();
    ground.state->setSelectedLanguageCode(u"en"_s);
    runPostedWork();
    EXPECT_EQ(ground.speech.locales.supportedQueries, shownProbes);
}

TEST(AppleSpeechModelCardViewModel, showsAnErrorOnceWhileShownAndDismissingClearsIt) {
    CardGround ground;
    ground.state->setAppleSpeechAssetErrorMessage(u"The language model is missing."_s);
    // The error is kept in the state while the card is off screen, and appeared shows it.
    EXPECT_EQ(ground.dialogs.count(), 0);
    ground.card->appeared();
    ASSERT_EQ(ground.dialogs.count(), 1);
    EXPECT_EQ(ground.dialogs.last().title, u"System speech error"_s);
    EXPECT_EQ(ground.dialogs.last().message, u"The language model is missing."_s);
    EXPECT_EQ(ground.dialogs.last().buttons, QStringList{u"OK"_s});
    // Another publication while it shows makes no second alert.
    ground.state->setAppleSpeechAssetErrorMessage(u"Again."_s);
    EXPECT_EQ(ground.dialogs.count(), 1);
    ground.dialogs.press(0);
    // Dismissing clears whatever message the state holds now, which is "Again." and not the text
    // the alert displayed. The second text is therefore never shown.
    EXPECT_EQ(ground.state->appleSpeechAssetErrorMessage(), std::nullopt);
    runPostedWork();
    EXPECT_EQ(ground.dialogs.count(), 1);

    // After a dismissal the card is free to show the next error, so the count rises to 2.
    ground.state->setAppleSpeechAssetErrorMessage(u"A new one."_s);
    EXPECT_EQ(ground.dialogs.count(), 2);
    ground.dialogs.press(0);
    // Off screen nothing is shown until the card comes back.
    ground.card->disappeared();
    ground.state->setAppleSpeechAssetErrorMessage(u"Later."_s);
    EXPECT_EQ(ground.dialogs.count(), 2);
}

TEST(AppleSpeechModelCardViewModel, theReservationLimitOffersReleaseFirstAndReleasedItDoesNotComeBack) {
    CardGround ground;
    ground.card->appeared();
    // Runs the work that the appearance posted before the test sets its own flag and message.
    runPostedWork();
    // The flag must be set before the message: the alert appears as soon as the message is set,
    // and its buttons are chosen then.
    ground.state->setAppleSpeechCanReleaseReservations(true);
    ground.state->setAppleSpeechAssetErrorMessage(u"Too many languages are reserved."_s);
    ASSERT_EQ(ground.dialogs.count(), 1);
    EXPECT_EQ(ground.dialogs.last().buttons, (QStringList{u"Release unused languages"_s, u"OK"_s}));
    // Button 0 is the release and button 1 is OK. The release ends later, hence the wait on the
    // flag.
    ground.dialogs.press(0);
    ASSERT_TRUE(CardGround::settle([&] { return !ground.state->appleSpeechCanReleaseReservations(); }));
    runPostedWork();
    EXPECT_EQ(ground.state->appleSpeechAssetErrorMessage(), std::nullopt);
    EXPECT_EQ(ground.dialogs.count(), 1);
}

TEST(AppleSpeechModelCardViewModel, theLanguagesLinkFollowsTheMappingsAndItsPopoverTakesThemAsTheyAre) {
    CardGround ground;
    ground.state->setAppleSpeechLanguageMappings({});
    EXPECT_FALSE(ground.card->languagesEnabled());
    QSignalSpy changed(ground.card.get(), &Card::presentationChanged);
    ground.state->setAppleSpeechLanguageMappings({{TranscriptionLanguage::english, u"en_US"_s}});
    EXPECT_TRUE(ground.card->languagesEnabled());
    EXPECT_EQ(changed.count(), 1);
    // The popover gets this object as its parent, so it is deleted with it at the end of the test.
    QObject owner;
    AppleSpeechLanguagesPopoverViewModel* popover = ground.card->makeLanguagesPopover(&owner);
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->parent(), &owner);
    EXPECT_EQ(popover->filteredLanguages(), std::vector<TranscriptionLanguage>{TranscriptionLanguage::english});
    ground.state->setAppleSpeechLanguageMappings({});
    // The popover keeps the list it was made with: one row stays although the state has no
    // mappings left, while the link on the card is disabled at once.
    EXPECT_EQ(popover->rows()->count(), 1);
    EXPECT_FALSE(ground.card->languagesEnabled());
}
