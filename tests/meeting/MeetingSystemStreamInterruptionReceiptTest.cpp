/*
 * Checks the stored form of a record of system stream interruptions and the words for giving up on
 * a stream. Three counts are required and written even when zero; the other facts may be absent,
 * but a present one must have the right type. The reason is plain text inside the receipt, so the
 * strict word-to-enum conversion is tested apart from the receipt's own reading.
 */
#include "meeting/store/MeetingSystemStreamInterruptionReceipt.h"

#include "core/StoredJson.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace interruptionreceipttest {

// Text that fails to parse comes out as an empty object, which lacks the required counts and is
// refused for that. A new case in the bad list below must therefore be valid JSON to test what it
// is meant to.
QJsonObject parseObject(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}


TEST(MeetingSystemStreamInterruptionReceipt, giveUpReasonsRoundTripTheirSnakeCaseRawValuesOnly) {
    const std::pair<MeetingSystemStreamGiveUpReason, const char*> reasons[] = {
        {MeetingSystemStreamGiveUpReason::budget, "budget"},
        {MeetingSystemStreamGiveUpReason::permission, "permission"},
        {MeetingSystemStreamGiveUpReason::attemptsExhausted, "attempts_exhausted"},
        {MeetingSystemStreamGiveUpReason::attemptTimeout, "attempt_timeout"},
        {MeetingSystemStreamGiveUpReason::tooManyEpisodes, "too_many_episodes"},
        {MeetingSystemStreamGiveUpReason::timeline, "timeline"},
        {MeetingSystemStreamGiveUpReason::padWriteFailed, "pad_write_failed"},
        {MeetingSystemStreamGiveUpReason::userStopped, "user_stopped"},
        {MeetingSystemStreamGiveUpReason::meetingStopped, "meeting_stopped"},
    };
    for (const auto& [reason, raw] : reasons) {
        EXPECT_EQ(rawText(reason), QString::fromLatin1(raw));
        EXPECT_EQ(meetingSystemStreamGiveUpReasonFromRaw(QString::fromLatin1(raw)), reason) << raw;
    }
    // Near misses in spelling, case, trailing space and separator must give no reason, so the
    // match is exact.
    for (const char* raw : {"", "attemptsExhausted", "Budget", "budget ", "user-stopped"})
        EXPECT_FALSE(meetingSystemStreamGiveUpReasonFromRaw(QString::fromLatin1(raw))) << raw;
}

TEST(MeetingSystemStreamInterruptionReceipt, freshReceiptWritesOnlyTheThreeCounts) {
    const MeetingSystemStreamInterruptionReceipt fresh;
    const QJsonObject json = fresh.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(json.keys(), (QStringList{u"gapSeconds"_s, u"interruptions"_s, u"recovered"_s}));
    // The default of -1 keeps a missing or non-numeric value from passing as the expected zero.
    EXPECT_EQ(json.value(u"interruptions"_s).toInteger(-1), 0);
    EXPECT_EQ(json.value(u"gapSeconds"_s).toDouble(-1), 0.0);
    EXPECT_EQ(MeetingSystemStreamInterruptionReceipt::fromJson(json), fresh);
}

TEST(MeetingSystemStreamInterruptionReceipt, fullReceiptRoundTripsUnderItsKeys) {
    MeetingSystemStreamInterruptionReceipt receipt;
    receipt.interruptions = 3;
    receipt.recovered = 2;
    receipt.gapSeconds = 4.75;
    receipt.lastErrorCode = -3805;
    receipt.gaveUp = true;
    receipt.gaveUpReason = u"attempt_timeout"_s;
    receipt.attemptTimeouts = 2;
    receipt.stoppedWhileRestarting = 1;
    const QJsonObject json = receipt.toJson();
    EXPECT_EQ(json,
              parseObject(R"({"interruptions":3,"recovered":2,"gapSeconds":4.75,"lastErrorCode":-3805,"gaveUp":true,
                              "gaveUpReason":"attempt_timeout","attemptTimeouts":2,"stoppedWhileRestarting":1})"));
    EXPECT_EQ(MeetingSystemStreamInterruptionReceipt::fromJson(json), receipt);
}

TEST(MeetingSystemStreamInterruptionReceipt, decodesWithoutOptionalKeysAndRefusesMissingOrMistypedCounts) {
    // The whole number 2 is accepted for gapSeconds, and a reason outside the known words is kept
    // as it stands instead of being refused.
    const MeetingSystemStreamInterruptionReceipt decoded = MeetingSystemStreamInterruptionReceipt::fromJson(
        parseObject(R"({"interruptions":1,"recovered":0,"gapSeconds":2,"gaveUpReason":"a_later_reason"})"));
    EXPECT_EQ(decoded.interruptions, 1);
    EXPECT_EQ(decoded.gapSeconds, 2.0);
    EXPECT_FALSE(decoded.gaveUp);
    EXPECT_FALSE(decoded.attemptTimeouts);
    EXPECT_FALSE(decoded.stoppedWhileRestarting);
    EXPECT_FALSE(decoded.lastErrorCode);
    EXPECT_EQ(decoded.gaveUpReason, u"a_later_reason"_s);

    // The first three each lack one required count. The rest have a wrong type: a count of 1.5 is
    // not rounded, the text "0" is not converted, and a mistyped optional key is refused, not
    // treated as absent.
    const char* bad[] = {
        R"({"interruptions":1,"recovered":0})",
        R"({"recovered":0,"gapSeconds":0})",
        R"({"interruptions":1,"gapSeconds":0})",
        R"({"interruptions":1.5,"recovered":0,"gapSeconds":0})",
        R"({"interruptions":1,"recovered":0,"gapSeconds":"0"})",
        R"({"interruptions":1,"recovered":0,"gapSeconds":0,"gaveUp":"yes"})",
        R"({"interruptions":1,"recovered":0,"gapSeconds":0,"attemptTimeouts":0.5})",
        R"({"interruptions":1,"recovered":0,"gapSeconds":0,"gaveUpReason":7})",
    };
    for (const char* json : bad)
        EXPECT_THROW(MeetingSystemStreamInterruptionReceipt::fromJson(parseObject(json)), StoredJsonError) << json;
}

} // namespace interruptionreceipttest
