/*
 * Checks the decisions and texts of a recovery episode as plain functions of their inputs, without
 * clock, streams or host. The tests follow an episode's path: whether the old stream may be
 * restarted in place, what a failed attempt leads to, how the ending becomes a receipt and a log
 * line, and what happens to a problem that was waiting meanwhile. Most tests start from a helper
 * that builds a valid set of facts and change single values, so the helpers' values are part of
 * what is being tested.
 */
#include "meeting/capture/MeetingMicrophoneRecoveryEpisode.h"

#include <gtest/gtest.h>

namespace micepisode_test {

using namespace MeetingMicrophoneRecoveryEpisode;
using Reason = MeetingMicrophoneRestartReason;
using Outcome = MeetingMicrophoneRestartOutcome;
using Category = MeetingMicrophoneRouteCategory;
using std::chrono::milliseconds;

// Facts for which an in-place restart is allowed. The rate is half a hertz off on purpose, which
// shows that rates are compared with a tolerance and not for equality.
InPlaceFacts sameStreamNewConfiguration() {
    InPlaceFacts facts;
    facts.reason = Reason::configurationChange;
    facts.handlersPresent = true;
    facts.hadEngine = true;
    facts.currentDeviceId = 11;
    facts.previousDeviceId = 11;
    facts.previousSampleRate = 48000;
    facts.previousChannelCount = 2;
    facts.currentSampleRate = 48000.5;
    facts.currentChannelCount = 2;
    return facts;
}

TEST(MicrophoneRecoveryEpisode, InPlaceOnlyForTheSameSourceAndFormat) {
    // The unchanged facts must pass first: otherwise each spoiled set below would be refused for a
    // reason other than its own.
    EXPECT_TRUE(inPlaceRestartPossible(sameStreamNewConfiguration()));

    // Each entry breaks a single condition, so a refusal can be traced to it. The rate of 48001 is
    // one full hertz from the previous 48000 and marks the far side of the tolerance. The lambdas
    // capture nothing, as the plain function pointer type requires.
    const std::vector<std::pair<const char*, void (*)(InPlaceFacts&)>> spoilers = {
        {"rate off by 1 Hz", [](InPlaceFacts& f) { f.currentSampleRate = 48001; }},
        {"other channel count", [](InPlaceFacts& f) { f.currentChannelCount = 1; }},
        {"other source", [](InPlaceFacts& f) { f.currentDeviceId = 12; }},
        {"source unreadable", [](InPlaceFacts& f) { f.currentDeviceId.reset(); }},
        {"not a configuration change", [](InPlaceFacts& f) { f.reason = Reason::deviceDied; }},
        {"stalled", [](InPlaceFacts& f) { f.reason = Reason::stalled; }},
        {"no handlers", [](InPlaceFacts& f) { f.handlersPresent = false; }},
        {"no old stream", [](InPlaceFacts& f) { f.hadEngine = false; }},
        {"no previous rate", [](InPlaceFacts& f) { f.previousSampleRate.reset(); }},
        {"no previous channels", [](InPlaceFacts& f) { f.previousChannelCount.reset(); }},
        {"no format now", [](InPlaceFacts& f) { f.currentSampleRate = 0; }},
        {"no channels now", [](InPlaceFacts& f) { f.currentChannelCount = 0; }},
    };
    for (const auto& [name, spoil] : spoilers) {
        // A fresh set for each entry keeps the spoiled values from adding up.
        InPlaceFacts facts = sameStreamNewConfiguration();
        spoil(facts);
        EXPECT_FALSE(inPlaceRestartPossible(facts)) << name;
    }
}

struct FailureCase {
    const char* name;
    FailureFacts facts;
    FailureDecision expected;
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, AFailedAttemptLeadsOnOrGivesUp) {
    EXPECT_EQ(afterFailedAttempt(GetParam().facts), GetParam().expected);
}

// The stage flag comes last here but second in FailureFacts, so that the cases can leave it out.
// The defaults describe a USB source with no user choice and a built-in source at hand, the
// situation in which the third failure leads on to the built-in one.
constexpr FailureFacts failed(int rebuilds, Category category = Category::usb, bool intent = false,
                              bool explicitPresent = false, bool builtIn = true, bool stage = false) {
    return {rebuilds, stage, category, intent, explicitPresent, builtIn};
}

// The delay doubles with each failed rebuild: 600, 1200, then 2400 ms, the last one before the
// built-in attempt. A chosen source prevents that attempt only while it is still attached; once it
// is gone, the built-in source may be tried. Cases that give up state only the cause and leave the
// other values of the decision at their defaults.
INSTANTIATE_TEST_SUITE_P(
    Attempts, FailureTest,
    ::testing::Values(
        FailureCase{"FirstRebuild", failed(1), {std::nullopt, milliseconds(600), false}},
        FailureCase{"SecondRebuild", failed(2), {std::nullopt, milliseconds(1200), false}},
        FailureCase{"ThirdTurnsToBuiltIn", failed(3), {std::nullopt, milliseconds(2400), true}},
        FailureCase{"ThirdWithTheChosenSourceAttached", failed(3, Category::usb, true, true),
                    {GiveUpCause::explicitDeviceStillPresent}},
        FailureCase{"ThirdWithTheChosenSourceGone", failed(3, Category::usb, true, false),
                    {std::nullopt, milliseconds(2400), true}},
        FailureCase{"ThirdOnTheBuiltInItself", failed(3, Category::builtIn), {GiveUpCause::builtInAlreadyTried}},
        FailureCase{"ThirdWithoutABuiltIn", failed(3, Category::usb, false, false, false),
                    {GiveUpCause::builtInUnavailable}},
        FailureCase{"TheBuiltInAttemptFailed", failed(3, Category::builtIn, false, false, true, true),
                    {GiveUpCause::builtInAlreadyTried}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The text comes without the "[MicCapture]" tag that precedes it in the log lines of the episode
// run.
TEST(MicrophoneRecoveryEpisode, GiveUpLine) {
    EXPECT_EQ(giveUpLogText(Reason::stalled, GiveUpCause::explicitDeviceStillPresent, 4),
              QStringLiteral("⚠️ Route recovery gave up reason=stalled cause=explicit_device_still_present attempts=4"));
}

// The pad is counted in frames at 16,000 per second, so 6400 frames are the 0.4 s expected in the
// receipt and the 0.400s in the log line.
Ending inPlaceSuccess() {
    Ending ending;
    ending.reason = Reason::configurationChange;
    ending.outcome = Outcome::restarted;
    ending.attempts = 1;
    ending.elapsedSeconds = 0.4;
    ending.previousSampleRate = 48000;
    ending.previousChannelCount = 2;
    ending.previousCategory = Category::usb;
    ending.newSampleRate = 48000;
    ending.newChannelCount = 2;
    ending.newCategory = Category::usb;
    ending.pad = MeetingMicrophoneRestartPolicy::SilencePad{6400, false};
    ending.inPlace = true;
    return ending;
}

TEST(MicrophoneRecoveryEpisode, AnInPlaceRestartIsReceiptedAsSuch) {
    const MeetingMicrophoneRestartReceipt r = receipt(inPlaceSuccess());
    // The offset stays empty, as nothing in the ending says where in the meeting the restart took
    // place.
    EXPECT_FALSE(r.offsetSeconds);
    EXPECT_EQ(r.outcome, Outcome::restarted);
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(r.restartedInPlace, true);
    EXPECT_EQ(r.newCategory, r.previousCategory);
    EXPECT_EQ(r.paddedSilenceSeconds, 0.4);
    EXPECT_EQ(r.padTruncated, false);
    EXPECT_FALSE(r.substitutedForSelectedDevice);
    EXPECT_EQ(outcomeLogText(inPlaceSuccess()),
              QStringLiteral("🔁 Route recovery outcome=restarted reason=configuration_change attempts=1 "
                             "elapsed=0.40s format=48000Hz/2ch→48000Hz/2ch category=usb→usb pad=0.400s "
                             "in_place=true"));
}

// The pad of 28,800,000 frames is 1800 s at 16,000 frames per second, and the log line marks it as
// truncated. The extra fields for a substitute and an unconfirmed pad are written only when they
// apply, as the in-place line above lacks both.
TEST(MicrophoneRecoveryEpisode, ASubstitutedRebuildWithAnUnconfirmedTruncatedPad) {
    Ending ending = inPlaceSuccess();
    ending.reason = Reason::deviceDied;
    ending.attempts = 2;
    ending.inPlace = false;
    ending.substituted = true;
    ending.padConfirmed = false;
    // Only the rate is cleared, while the channel count of 2 remains. Rate and channels count as
    // one format, so the receipt must drop both and the log line says "none".
    ending.newSampleRate.reset();
    ending.newCategory = Category::builtIn;
    ending.pad = MeetingMicrophoneRestartPolicy::SilencePad{28'800'000, true};
    const MeetingMicrophoneRestartReceipt r = receipt(ending);
    EXPECT_EQ(r.substitutedForSelectedDevice, true);
    EXPECT_FALSE(r.restartedInPlace);
    EXPECT_FALSE(r.newSampleRate);
    EXPECT_FALSE(r.newChannelCount);
    EXPECT_EQ(r.padTruncated, true);
    EXPECT_EQ(outcomeLogText(ending),
              QStringLiteral("🔁 Route recovery outcome=restarted reason=device_died attempts=2 elapsed=0.40s "
                             "format=48000Hz/2ch→none category=usb→built_in pad=1800.000s (truncated) "
                             "substitute_for_selected=true pad_unconfirmed=true"));
}

// The ending still holds the new format, category, pad and in-place flag of the success it was
// copied from. The failed outcome alone must keep them out of the receipt and the text. A missing
// previous category is written as "unknown", while the previous format is kept.
TEST(MicrophoneRecoveryEpisode, AFailureCarriesNoNewFormatOrPad) {
    Ending ending = inPlaceSuccess();
    ending.outcome = Outcome::failed;
    ending.attempts = 4;
    ending.elapsedSeconds = -1; // a clock that went back counts as no time
    ending.previousCategory.reset();
    const MeetingMicrophoneRestartReceipt r = receipt(ending);
    EXPECT_EQ(r.elapsedSeconds, 0);
    EXPECT_FALSE(r.newSampleRate);
    EXPECT_FALSE(r.newCategory);
    EXPECT_FALSE(r.paddedSilenceSeconds);
    EXPECT_FALSE(r.padTruncated);
    EXPECT_FALSE(r.restartedInPlace);
    EXPECT_EQ(outcomeLogText(ending),
              QStringLiteral("🔁 Route recovery outcome=failed reason=configuration_change attempts=4 "
                             "elapsed=0.00s format=48000Hz/2ch→none category=unknown→unknown pad=none"));
}

TEST(MicrophoneRecoveryEpisode, TheWaitingProblemIsFollowedUp) {
    struct Case {
        std::optional<Reason> pending;
        Outcome outcome;
        bool running;
        FollowUp expected;
    };
    // A stall or a dead device concerns the stream itself: it is dropped if a stream runs again,
    // raised anew if none does, and turned into a topology check after a failure. A changed
    // default, a returned device or a topology change concerns the choice of source, so it asks
    // for a check even while a stream runs. After a stop, the waiting problem is dropped.
    const std::vector<Case> cases = {
        {std::nullopt, Outcome::failed, false, FollowUp::none},
        {Reason::stalled, Outcome::restarted, true, FollowUp::none},
        {Reason::stalled, Outcome::restarted, false, FollowUp::routeProblem},
        {Reason::deviceDied, Outcome::fellBackToBuiltIn, false, FollowUp::routeProblem},
        {Reason::stalled, Outcome::failed, false, FollowUp::checkTopology},
        {Reason::configurationChange, Outcome::abandonedByStop, false, FollowUp::none},
        {Reason::defaultInputChanged, Outcome::restarted, true, FollowUp::checkTopology},
        {Reason::selectedDeviceReturned, Outcome::failed, false, FollowUp::checkTopology},
        {Reason::topologyChangedAfterFailure, Outcome::fellBackToBuiltIn, true, FollowUp::checkTopology},
    };
    for (const Case& c : cases)
        EXPECT_EQ(followUp(c.pending, c.outcome, true, c.running), c.expected)
            << (c.pending ? rawText(*c.pending).toStdString() : "none") << " " << rawText(c.outcome).toStdString();
    // The same problem, outcome and idle stream gave a route problem in the third case above; with
    // the third argument false, nothing follows.
    EXPECT_EQ(followUp(Reason::stalled, Outcome::restarted, false, false), FollowUp::none);
}

} // namespace micepisode_test
