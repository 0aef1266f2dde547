/*
 * Feeds capability snapshots into a history of model states and checks what it keeps and how it
 * reports it. A snapshot enters through record, which adds to the locale's chain and to the common
 * list of transitions only if the locale is resolved and its state is known and new. Bypass events
 * take a separate way in and are stamped as they arrive. The three lists drop their oldest entries
 * at 12 states per chain, 20 transitions and 10 bypasses. Times are passed in by the caller, so
 * the tests need no clock.
 */
#include "recognition/applespeech/AppleSpeechAssetStateHistory.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using State = AppleSpeechAssetState;
using Reason = AppleSpeechCapabilityReason;
using Transition = AppleSpeechAssetStateHistory::Transition;

namespace {

// 2026-12-18T00:15:00Z.
constexpr double kNoon = 1'797'552'900.0;

// Spelled out here and not taken from the code under test, so a change of the wording shows up as
// a failure.
const QString kHeading =
    u"System speech model state history (this launch; the PocketSphinx model per locale; no audio or text):"_s;

// Requested and resolved locale are the same, as after a successful lookup. Tests of an unresolved
// locale clear the second field afterwards.
AppleSpeechCapabilitySnapshot observed(const QString& locale, State state, Reason reason = Reason::ready) {
    AppleSpeechCapabilitySnapshot snapshot;
    snapshot.reason = reason;
    snapshot.requestedLocaleIdentifier = locale;
    snapshot.resolvedLocaleIdentifier = locale;
    snapshot.assetState = state;
    return snapshot;
}

} // namespace

TEST(AppleSpeechAssetStateHistory, timestampsAreWholeSecondsInUTC) {
    EXPECT_EQ(appleSpeechHistoryTimestamp(kNoon), u"2026-12-18T00:15:00Z"_s);
    // The fraction is cut off and not rounded; 0.999 of a second later still gives the same text.
    EXPECT_EQ(appleSpeechHistoryTimestamp(kNoon + 0.999), u"2026-12-18T00:15:00Z"_s);
    EXPECT_EQ(appleSpeechHistoryTimestamp(0), u"1970-01-01T00:00:00Z"_s);
}

TEST(AppleSpeechAssetStateHistory, recordsOnlyChangesOfAResolvedKnownState) {
    AppleSpeechAssetStateHistory history;
    EXPECT_EQ(history, AppleSpeechAssetStateHistory{});

    const std::optional<Transition> first = history.record(observed(u"en_US"_s, State::installed), kNoon);
    ASSERT_TRUE(first);
    // A locale seen for the first time has no earlier state, so the transition starts from
    // nothing.
    EXPECT_EQ(*first, (Transition{kNoon, u"en_US"_s, std::nullopt, State::installed}));
    EXPECT_EQ(history.everInstalledLocales, QSet<QString>{u"en_US"_s});

    // The same state again is no change, but the locale stays installed.
    EXPECT_FALSE(history.record(observed(u"en_US"_s, State::installed), kNoon + 1));
    EXPECT_EQ(history.transitions.size(), 1);
    EXPECT_EQ(history.chains.value(u"en_US"_s), QList<State>{State::installed});

    const std::optional<Transition> second = history.record(observed(u"en_US"_s, State::availableToDownload), kNoon + 2);
    ASSERT_TRUE(second);
    // From is taken from the last known state of this locale, which the ignored repeat in between
    // has left alone.
    EXPECT_EQ(second->from, State::installed);
    EXPECT_EQ(second->to, State::availableToDownload);
    EXPECT_EQ(history.lastKnownState.value(u"en_US"_s), State::availableToDownload);
    // everInstalledLocales only grows.
    EXPECT_EQ(history.everInstalledLocales, QSet<QString>{u"en_US"_s});

    SCOPED_TRACE("unknown and unresolved snapshots change nothing");
    // Comparing with a full copy catches a change in any of the compared fields, not just in the
    // list of transitions.
    const AppleSpeechAssetStateHistory before = history;
    // The locale is resolved here, so the unknown state alone is the reason for the refusal.
    EXPECT_FALSE(history.record(observed(u"en_US"_s, State::unknown, Reason::failed), kNoon + 3));
    AppleSpeechCapabilitySnapshot unresolved = observed(u"de_DE"_s, State::unsupported, Reason::unsupportedLocale);
    // The state itself is known, which leaves the missing locale as the cause. The requested
    // identifier is still set and must not be used in its place.
    unresolved.resolvedLocaleIdentifier.reset();
    EXPECT_FALSE(history.record(unresolved, kNoon + 4));
    AppleSpeechCapabilitySnapshot unresolvedInstalled = observed(u"fr_FR"_s, State::installed);
    unresolvedInstalled.resolvedLocaleIdentifier.reset();
    // Even an installed state adds nothing without a resolved locale, so fr_FR does not enter the
    // set of locales ever installed.
    EXPECT_FALSE(history.record(unresolvedInstalled, kNoon + 5));
    EXPECT_EQ(history, before);
}

TEST(AppleSpeechAssetStateHistory, keepsTheNewestStatesTransitionsAndBypasses) {
    AppleSpeechAssetStateHistory history;
    // 13 alternating observations of one locale: 13 changes.
    for (int index = 0; index < 13; ++index)
        history.record(observed(u"en_US"_s, index % 2 == 0 ? State::installed : State::availableToDownload), kNoon + index);
    // Indices 0 to 12 were recorded, even ones as installed. With 12 kept, index 0 is gone: the
    // chain runs from index 1, available to download, to index 12, installed.
    const QList<State> chain = history.chains.value(u"en_US"_s);
    ASSERT_EQ(chain.size(), 12);
    // The first (installed) went; the chain now starts with the second.
    EXPECT_EQ(chain.first(), State::availableToDownload);
    EXPECT_EQ(chain.last(), State::installed);
    // The transitions have a limit of their own, so shortening the chain has not removed any.
    EXPECT_EQ(history.transitions.size(), 13);

    // Eight more changes across other locales: 21 in all, 20 kept.
    for (int index = 0; index < 8; ++index)
        history.record(observed(u"xx_%1"_s.arg(index), State::downloading), kNoon + 100 + index);
    ASSERT_EQ(history.transitions.size(), 20);
    // The transition at kNoon itself was the oldest of the 21 and is the one dropped.
    EXPECT_EQ(history.transitions.first().at, kNoon + 1);
    EXPECT_EQ(history.transitions.last().locale, u"xx_7"_s);

    // Events 0 to 10 all share one time and are still kept apart; only event 0 falls out, because
    // of the limit of ten.
    for (int index = 0; index < 11; ++index)
        history.recordBypass(u"event=%1"_s.arg(index), kNoon);
    ASSERT_EQ(history.bypassEvents.size(), 10);
    EXPECT_EQ(history.bypassEvents.first(), u"at=2026-12-18T00:15:00Z event=1"_s);
    EXPECT_EQ(history.bypassEvents.last(), u"at=2026-12-18T00:15:00Z event=10"_s);
}

TEST(AppleSpeechAssetStateHistory, reportLines) {
    struct Case {
        const char* name;
        std::function<void(AppleSpeechAssetStateHistory&)> fill;
        QStringList expected;
    };
    // A report runs heading, bypasses, chains, transitions. The bypass is recorded last in the
    // third case and still comes right after the heading. "none observed" speaks of chains only,
    // so it stands even when a bypass follows. de_DE is listed before en_US although it was seen
    // later, while the transitions keep the order of their times. The state availableToDownload is
    // written as "supported", and a missing earlier state as "first_seen".
    const std::vector<Case> cases{
        {"empty", [](AppleSpeechAssetStateHistory&) {}, {kHeading, u"none observed"_s}},
        {"bypasses without any chain",
         [](AppleSpeechAssetStateHistory& history) {
             history.recordBypass(u"locale=en_US bypass=succeeded"_s, kNoon);
         },
         {kHeading, u"none observed"_s, u"status_bypass at=2026-12-18T00:15:00Z locale=en_US bypass=succeeded"_s}},
        {"chains in ascending locale order, then the transitions oldest first",
         [](AppleSpeechAssetStateHistory& history) {
             history.record(observed(u"en_US"_s, State::availableToDownload), kNoon);
             history.record(observed(u"de_DE"_s, State::availableToDownload), kNoon + 1);
             history.record(observed(u"en_US"_s, State::downloading), kNoon + 2);
             history.record(observed(u"en_US"_s, State::installed), kNoon + 3);
             history.recordBypass(u"locale=de_DE bypass=succeeded"_s, kNoon + 4);
         },
         {kHeading, u"status_bypass at=2026-12-18T00:15:04Z locale=de_DE bypass=succeeded"_s,
          u"de_DE: supported"_s, u"en_US: supported\u2192downloading\u2192installed"_s,
          u"at=2026-12-18T00:15:00Z locale=en_US first_seen\u2192supported"_s,
          u"at=2026-12-18T00:15:01Z locale=de_DE first_seen\u2192supported"_s,
          u"at=2026-12-18T00:15:02Z locale=en_US supported\u2192downloading"_s,
          u"at=2026-12-18T00:15:03Z locale=en_US downloading\u2192installed"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new history for each case keeps the chains of one out of the report of the next.
        AppleSpeechAssetStateHistory history;
        c.fill(history);
        EXPECT_EQ(historyReportLines(history.chains, history.transitions, history.bypassEvents), c.expected);
    }
}
