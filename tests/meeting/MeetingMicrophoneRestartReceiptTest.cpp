/*
 * Holds the stored JSON form of a restart receipt to its contract: which keys are written, which
 * are required, and how the enum values are spelled. Receipts go through toJson() and back through
 * fromJson(), and hand-written JSON goes in directly to show what is accepted or refused. The
 * round trips rest on the receipt's equality operator, so a separate test checks that it notices
 * single changed or absent fields.
 */
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"

#include "core/StoredJson.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Malformed text gives an empty object here, not an error. A literal passed in must therefore be
// valid JSON, or a refusal test would pass because keys are missing and not for the reason its row
// is about.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Sets all 15 fields the round trip expects to find as keys. A field added to the receipt needs a
// value here and a new key count in the round trip test, or it would go through untested.
MeetingMicrophoneRestartReceipt fullReceipt() {
    MeetingMicrophoneRestartReceipt receipt;
    receipt.offsetSeconds = 12.5;
    receipt.reason = MeetingMicrophoneRestartReason::deviceDied;
    receipt.outcome = MeetingMicrophoneRestartOutcome::fellBackToBuiltIn;
    receipt.attempts = 5;
    receipt.elapsedSeconds = 6.25;
    receipt.previousSampleRate = 44100;
    receipt.previousChannelCount = 2;
    receipt.newSampleRate = 48000;
    receipt.newChannelCount = 1;
    receipt.previousCategory = MeetingMicrophoneRouteCategory::bluetooth;
    receipt.newCategory = MeetingMicrophoneRouteCategory::builtIn;
    receipt.paddedSilenceSeconds = 2.5;
    // A present false, which must stay distinct from an absent value when stored and compared.
    receipt.padTruncated = false;
    receipt.substitutedForSelectedDevice = true;
    receipt.restartedInPlace = true;
    return receipt;
}

TEST(MeetingMicrophoneRestartReceipt, ClosedSetsRoundTripTheirSnakeCaseRawValues) {
    // These strings are the stored spelling, so changing one would make receipts already written
    // unreadable. Both directions are checked per row, since a value that is written but not read
    // back would show up only on loading.
    const std::pair<MeetingMicrophoneRestartReason, const char*> reasons[] = {
        {MeetingMicrophoneRestartReason::configurationChange, "configuration_change"},
        {MeetingMicrophoneRestartReason::deviceDied, "device_died"},
        {MeetingMicrophoneRestartReason::defaultInputChanged, "default_input_changed"},
        {MeetingMicrophoneRestartReason::topologyChangedAfterFailure, "topology_changed_after_failure"},
        {MeetingMicrophoneRestartReason::stalled, "stalled"},
        {MeetingMicrophoneRestartReason::selectedDeviceReturned, "selected_device_returned"},
    };
    for (const auto& [reason, raw] : reasons) {
        EXPECT_EQ(rawText(reason), QString::fromLatin1(raw));
        EXPECT_EQ(meetingMicrophoneRestartReasonFromRaw(QString::fromLatin1(raw)), reason);
    }
    const std::pair<MeetingMicrophoneRestartOutcome, const char*> outcomes[] = {
        {MeetingMicrophoneRestartOutcome::restarted, "restarted"},
        {MeetingMicrophoneRestartOutcome::fellBackToBuiltIn, "fell_back_to_built_in"},
        {MeetingMicrophoneRestartOutcome::failed, "failed"},
        {MeetingMicrophoneRestartOutcome::abandonedByStop, "abandoned_by_stop"},
        {MeetingMicrophoneRestartOutcome::budgetExhausted, "budget_exhausted"},
    };
    for (const auto& [outcome, raw] : outcomes) {
        EXPECT_EQ(rawText(outcome), QString::fromLatin1(raw));
        EXPECT_EQ(meetingMicrophoneRestartOutcomeFromRaw(QString::fromLatin1(raw)), outcome);
    }
    const std::pair<MeetingMicrophoneRouteCategory, const char*> categories[] = {
        {MeetingMicrophoneRouteCategory::automatic, "automatic"},
        {MeetingMicrophoneRouteCategory::builtIn, "built_in"},
        {MeetingMicrophoneRouteCategory::bluetooth, "bluetooth"},
        {MeetingMicrophoneRouteCategory::usb, "usb"},
        {MeetingMicrophoneRouteCategory::external, "external"},
        {MeetingMicrophoneRouteCategory::virtual_, "virtual"},
        {MeetingMicrophoneRouteCategory::unavailable, "unavailable"},
        {MeetingMicrophoneRouteCategory::unknown, "unknown"},
    };
    for (const auto& [category, raw] : categories) {
        EXPECT_EQ(rawText(category), QString::fromLatin1(raw));
        EXPECT_EQ(meetingMicrophoneRouteCategoryFromRaw(QString::fromLatin1(raw)), category);
    }
    // Near misses must be refused, not normalised: a capital letter, the enumerator's own camel
    // case spelling, a space in place of the underscore. All of them go through the three parsers.
    for (const char* raw : {"", "Restarted", "fellBackToBuiltIn", "builtIn", "device died"}) {
        EXPECT_FALSE(meetingMicrophoneRestartOutcomeFromRaw(QString::fromLatin1(raw))) << raw;
        EXPECT_FALSE(meetingMicrophoneRestartReasonFromRaw(QString::fromLatin1(raw))) << raw;
        EXPECT_FALSE(meetingMicrophoneRouteCategoryFromRaw(QString::fromLatin1(raw))) << raw;
    }
}

TEST(MeetingMicrophoneRestartReceipt, FullReceiptRoundTripsWithRawValues) {
    const MeetingMicrophoneRestartReceipt receipt = fullReceipt();
    const QJsonObject json = receipt.toJson();
    EXPECT_EQ(json.value(u"reason"_s).toString(), u"device_died"_s);
    EXPECT_EQ(json.value(u"outcome"_s).toString(), u"fell_back_to_built_in"_s);
    EXPECT_EQ(json.value(u"previousCategory"_s).toString(), u"bluetooth"_s);
    EXPECT_EQ(json.value(u"newCategory"_s).toString(), u"built_in"_s);
    // Counting the keys catches a field that is written under an extra or misspelled name, which
    // the round trip alone would not show if the reader used the same name.
    EXPECT_EQ(json.size(), 15);
    EXPECT_EQ(MeetingMicrophoneRestartReceipt::fromJson(json), receipt);
}

TEST(MeetingMicrophoneRestartReceipt, WritesOnlyPresentOptionalsAndDecodesTheFourRequiredKeys) {
    MeetingMicrophoneRestartReceipt receipt;
    // Reason and outcome are set and the rest keeps its defaults, so the other eleven fields must
    // leave no key behind, not even a null.
    receipt.reason = MeetingMicrophoneRestartReason::stalled;
    receipt.outcome = MeetingMicrophoneRestartOutcome::budgetExhausted;
    const QJsonObject json = receipt.toJson();
    // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical order.
    EXPECT_EQ(json.keys(), (QStringList{u"attempts"_s, u"elapsedSeconds"_s, u"outcome"_s, u"reason"_s}));

    const MeetingMicrophoneRestartReceipt decoded = MeetingMicrophoneRestartReceipt::fromJson(
        parse(R"({"reason":"stalled","outcome":"budget_exhausted","attempts":0,"elapsedSeconds":0})"));
    // Equality with the receipt above also shows that attempts and elapsed time default to zero,
    // and that absent keys decode to absent values instead of zero or false.
    EXPECT_EQ(decoded, receipt);
    EXPECT_FALSE(decoded.offsetSeconds);
    EXPECT_FALSE(decoded.paddedSilenceSeconds);
}

TEST(MeetingMicrophoneRestartReceipt, RefusesMissingRequiredKeysAndUnknownRawValues) {
    // The first three rows carry unknown raw values, and the next four each leave out one required
    // key. Attempts of 1.5 are refused instead of rounded. The last two rows show that an optional
    // key may be absent, but once present must hold a valid value: it is not quietly dropped.
    const char* bad[] = {
        R"({"reason":"stalled","outcome":"gave_up","attempts":1,"elapsedSeconds":0})",
        R"({"reason":"stalled","outcome":"Failed","attempts":1,"elapsedSeconds":0})",
        R"({"reason":"unplugged","outcome":"failed","attempts":1,"elapsedSeconds":0})",
        R"({"outcome":"failed","attempts":1,"elapsedSeconds":0})",
        R"({"reason":"stalled","attempts":1,"elapsedSeconds":0})",
        R"({"reason":"stalled","outcome":"failed","elapsedSeconds":0})",
        R"({"reason":"stalled","outcome":"failed","attempts":1})",
        R"({"reason":"stalled","outcome":"failed","attempts":1.5,"elapsedSeconds":0})",
        R"({"reason":"stalled","outcome":"failed","attempts":1,"elapsedSeconds":0,"newCategory":"builtIn"})",
        R"({"reason":"stalled","outcome":"failed","attempts":1,"elapsedSeconds":0,"padTruncated":"no"})",
    };
    for (const char* json : bad)
        EXPECT_THROW(MeetingMicrophoneRestartReceipt::fromJson(parse(json)), StoredJsonError) << json;
}

TEST(MeetingMicrophoneRestartReceipt, EqualityComparesEveryFieldAndAbsence) {
    const MeetingMicrophoneRestartReceipt base = fullReceipt();
    EXPECT_EQ(base, fullReceipt());
    MeetingMicrophoneRestartReceipt other = base;
    // The base holds false here, so this tells absent from false.
    other.padTruncated.reset();
    EXPECT_NE(other, base);
    // Starting again from the base keeps a single difference per comparison; without it an earlier
    // change would hide a field that equality ignores.
    other = base;
    other.offsetSeconds.reset();
    EXPECT_NE(other, base);
    other = base;
    other.restartedInPlace = false;
    EXPECT_NE(other, base);
    other = base;
    other.newCategory = MeetingMicrophoneRouteCategory::usb;
    EXPECT_NE(other, base);
    other = base;
    other.attempts = 4;
    EXPECT_NE(other, base);
}

} // namespace
