/*
 * Checks the stored JSON form of a receipt in both directions. One test writes a receipt and reads
 * it back, one reads a hand-written object, and one feeds malformed objects that must raise
 * StoredJsonError instead of yielding a receipt with default values.
 */
#include "text/TranscriptReplacementReceipt.h"

#include "support/TestFiles.h"
#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranscriptReplacementReceipt, roundTripsWithUpperCaseIds) {
    const QUuid first = QUuid::fromString(u"8d3f5a2e-1b4c-4e6f-9a7b-0c1d2e3f4a5b"_s);
    const QUuid second = QUuid::fromString(u"00000000-0000-0000-0000-0000000000ff"_s);
    const TranscriptReplacementReceipt receipt{1, {first, second}, 7};

    // The JSON is compared with a literal before it is read back, because a round trip alone would
    // still pass if a key were renamed or the ids changed case on both sides.
    const QJsonObject json = receipt.toJson();
    EXPECT_EQ(json, parseJsonObject(R"({"schemaVersion":1,"appliedRuleIDs":["8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B",)"
                          R"("00000000-0000-0000-0000-0000000000FF"],"replacementCount":7})"));
    EXPECT_EQ(TranscriptReplacementReceipt::fromJson(json), receipt);
}

TEST(TranscriptReplacementReceipt, readsLowerCaseIdsAndIgnoresUnknownKeys) {
    const auto receipt = TranscriptReplacementReceipt::fromJson(
        parseJsonObject(R"({"schemaVersion":1,"appliedRuleIDs":["8d3f5a2e-1b4c-4e6f-9a7b-0c1d2e3f4a5b"],)"
              R"("replacementCount":2,"later":true})"));
    // QUuid compares by value, so the upper-case literal here equals the id read from lower-case
    // text.
    EXPECT_EQ(receipt.appliedRuleIDs, QList<QUuid>{QUuid::fromString(u"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B"_s)});
    EXPECT_EQ(receipt.replacementCount, 2);
}

TEST(TranscriptReplacementReceipt, rejectsMissingNullOrMistypedFields) {
    // Each row breaks one field. Qt's lenient conversions would hide several of these: toInt()
    // gives its default for 1.5 or true, and QUuid::fromString gives a null id for "not-a-uuid",
    // so the reader has to check types and ids itself.
    const char* rows[] = {
        R"({"appliedRuleIDs":[],"replacementCount":0})",
        R"({"schemaVersion":null,"appliedRuleIDs":[],"replacementCount":0})",
        R"({"schemaVersion":1,"replacementCount":0})",
        R"({"schemaVersion":1,"appliedRuleIDs":[]})",
        R"({"schemaVersion":"1","appliedRuleIDs":[],"replacementCount":0})",
        R"({"schemaVersion":1.5,"appliedRuleIDs":[],"replacementCount":0})",
        R"({"schemaVersion":1,"appliedRuleIDs":"8D3F5A2E-1B4C-4E6F-9A7B-0C1D2E3F4A5B","replacementCount":0})",
        R"({"schemaVersion":1,"appliedRuleIDs":["not-a-uuid"],"replacementCount":0})",
        R"({"schemaVersion":1,"appliedRuleIDs":[null],"replacementCount":0})",
        R"({"schemaVersion":1,"appliedRuleIDs":[7],"replacementCount":0})",
        R"({"schemaVersion":1,"appliedRuleIDs":[],"replacementCount":true})",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(TranscriptReplacementReceipt::fromJson(parseJsonObject(row)), StoredJsonError);
    }
}
