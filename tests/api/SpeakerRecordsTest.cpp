/*
 * Checks how the parameters and the result of a speaker run turn into JSON and back. Accepted
 * input is compared with a complete record, while unreadable input must give nullopt for the whole
 * record rather than a partly filled one. Written output is compared byte for byte, which pins key
 * order, number form and slash escaping as well as the values. The tests of the result start from
 * twoSpeakerResult, so its turns, its text and the golden string have to change together.
 */
#include "api/protocol/SpeakerRecords.h"

#include "api/protocol/LocalApiJson.h"

#include "support/PrintTo.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that does not parse yields a null value, which fromJson refuses too. The expectation is
// therefore what stops a mistyped row from passing as a correct refusal.
QJsonValue paramsOf(QByteArrayView text) {
    const std::optional<QJsonObject> object = LocalApiJson::parseObject(text);
    EXPECT_TRUE(object) << text.data();
    return object ? QJsonValue(*object) : QJsonValue();
}

SpeakerTurnInfo turn(const QString& speaker, double start, const QString& text) {
    SpeakerTurnInfo made;
    made.speaker = speaker;
    made.start = start;
    made.text = text;
    return made;
}

// The outcome differs from the one a default-made result carries, so losing it on the way would
// show. The slash in the first turn exercises escaping, and the start times are exact in binary,
// so they survive the trip unchanged.
SpeakersRunResult twoSpeakerResult() {
    SpeakersRunResult result;
    result.id = u"5B1F0C2E-9D3A-4E6B-8F7A-1C2D3E4F5A6B"_s;
    result.outcome = SpeakersOutcome::alreadyIdentified;
    result.turns = {turn(u"Speaker 1"_s, 0.5, u"Hello/there."_s), turn(u"Speaker 2"_s, 2, u"Hi."_s),
                    turn(u"Speaker 1"_s, 4.25, u"Shall we?"_s)};
    result.speakerCount = SpeakersRunResult::distinctSpeakerCount(result.turns);
    result.text = u"Speaker 1\nHello/there.\n\nSpeaker 2\nHi.\n\nSpeaker 1\nShall we?"_s;
    return result;
}

} // namespace

// The id is all a client must send; a count or replace of the wrong type
// makes the params unreadable as a whole (the method then answers "Missing
// transcript id"), while the count's range is left to the method.
TEST(SpeakersRunParams, readsOnlyWellTypedParams) {
    struct Case {
        QByteArray json;
        std::optional<SpeakersRunParams> read;
    };
    // A null count or replace reads as absent, but a null id is refused because the id is
    // required. 3.0 is accepted since it is a whole number; 2.5 has a fraction and 1e300 fits no
    // int. Numbers and texts are not converted to booleans, and unknown keys such as extra are
    // ignored.
    const Case cases[] = {
        {R"({"id":"abc"})", SpeakersRunParams{u"abc"_s, std::nullopt, std::nullopt}},
        {R"({"id":"abc","count":3,"replace":true,"extra":[1]})", SpeakersRunParams{u"abc"_s, 3, true}},
        {R"({"id":"abc","count":9,"replace":false})", SpeakersRunParams{u"abc"_s, 9, false}},
        {R"({"id":"abc","count":3.0})", SpeakersRunParams{u"abc"_s, 3, std::nullopt}},
        {R"({"id":"abc","count":null,"replace":null})", SpeakersRunParams{u"abc"_s, std::nullopt, std::nullopt}},
        {R"({"id":"abc","count":"3"})", std::nullopt},
        {R"({"id":"abc","count":2.5})", std::nullopt},
        {R"({"id":"abc","count":1e300})", std::nullopt},
        {R"({"id":"abc","replace":"true"})", std::nullopt},
        {R"({"id":"abc","replace":1})", std::nullopt},
        {R"({"count":3})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {R"({"id":7})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.constData());
        EXPECT_EQ(SpeakersRunParams::fromJson(paramsOf(c.json)), c.read);
    }
    // Values that are not objects are refused as well, including an array that holds a usable id.
    EXPECT_EQ(SpeakersRunParams::fromJson(QJsonValue()), std::nullopt);
    EXPECT_EQ(SpeakersRunParams::fromJson(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    EXPECT_EQ(SpeakersRunParams::fromJson(QJsonValue(7)), std::nullopt);
    EXPECT_EQ(SpeakersRunParams::fromJson(QJsonArray{u"abc"_s}), std::nullopt);
}

// Absent fields are left out rather than written as null. QJsonObject keeps its keys sorted, which
// is why count comes before id in the expected bytes.
TEST(SpeakersRunParams, writesOnlyTheFieldsItHolds) {
    EXPECT_EQ(LocalApiJson::writeCompact(SpeakersRunParams{u"abc"_s, std::nullopt, std::nullopt}.toJson()),
              QByteArray(R"({"id":"abc"})"));
    const SpeakersRunParams full{u"abc"_s, 4, true};
    EXPECT_EQ(LocalApiJson::writeCompact(full.toJson()), QByteArray(R"({"count":4,"id":"abc","replace":true})"));
    EXPECT_EQ(SpeakersRunParams::fromJson(full.toJson()), full);
}

// Matching is exact and case-sensitive, and an unknown or empty text gives nullopt instead of
// falling back to a default outcome.
TEST(SpeakersOutcome, decodesOnlyExactRawTexts) {
    EXPECT_EQ(speakersOutcomeRawText(SpeakersOutcome::identified), u"identified"_s);
    EXPECT_EQ(speakersOutcomeRawText(SpeakersOutcome::alreadyIdentified), u"alreadyIdentified"_s);
    EXPECT_EQ(speakersOutcomeFromRaw(u"alreadyIdentified"), SpeakersOutcome::alreadyIdentified);
    EXPECT_EQ(speakersOutcomeFromRaw(u"AlreadyIdentified"), std::nullopt);
    EXPECT_EQ(speakersOutcomeFromRaw(u"already_identified"), std::nullopt);
    EXPECT_EQ(speakersOutcomeFromRaw(u""), std::nullopt);
}

// Two turns of one speaker and one of another are two speakers; the turns
// keep their order, and every field travels, slashes escaped.
TEST(SpeakersRunResult, writesTheGoldenRecordAndReadsItBack) {
    const SpeakersRunResult result = twoSpeakerResult();
    EXPECT_EQ(result.speakerCount, 2);
    // The keys are in sorted order, as QJsonObject writes them, and the whole start time 2.0
    // appears as 2. The final check reads these same bytes, so the escaped slash must also decode
    // to a plain one.
    const QByteArray golden =
        R"({"id":"5B1F0C2E-9D3A-4E6B-8F7A-1C2D3E4F5A6B","outcome":"alreadyIdentified","speakerCount":2,)"
        R"("text":"Speaker 1\nHello\/there.\n\nSpeaker 2\nHi.\n\nSpeaker 1\nShall we?",)"
        R"("turns":[{"speaker":"Speaker 1","start":0.5,"text":"Hello\/there."},)"
        R"({"speaker":"Speaker 2","start":2,"text":"Hi."},)"
        R"({"speaker":"Speaker 1","start":4.25,"text":"Shall we?"}]})";
    EXPECT_EQ(LocalApiJson::writeCompact(result.toJson()), golden);
    EXPECT_EQ(SpeakersRunResult::fromJson(paramsOf(golden)), result);

    // With only the id set, the remaining fields are still written: the outcome as identified, the
    // count as 0, and the text and turns as empty. None of them is optional in the way the params'
    // count is.
    SpeakersRunResult none;
    none.id = result.id;
    EXPECT_EQ(LocalApiJson::writeCompact(none.toJson()),
              QByteArray(R"({"id":"5B1F0C2E-9D3A-4E6B-8F7A-1C2D3E4F5A6B","outcome":"identified",)"
                         R"("speakerCount":0,"text":"","turns":[]})"));
    EXPECT_EQ(SpeakersRunResult::distinctSpeakerCount({}), 0);
}

TEST(SpeakersRunResult, isUnreadableWithoutAWellTypedRequiredField) {
    // Each row damages a fresh copy of a readable record in one place, so a refusal can only come
    // from that change.
    const QJsonObject good = twoSpeakerResult().toJson();
    struct Case {
        const char* name;
        QString key;
        QJsonValue value;
    };
    const Case cases[] = {
        {"no id", u"id"_s, QJsonValue(QJsonValue::Undefined)},
        {"unknown outcome", u"outcome"_s, u"done"_s},
        {"outcome missing", u"outcome"_s, QJsonValue(QJsonValue::Undefined)},
        {"count as text", u"speakerCount"_s, u"2"_s},
        {"count with a fraction", u"speakerCount"_s, 2.5},
        {"text null", u"text"_s, QJsonValue(QJsonValue::Null)},
        {"turns not a list", u"turns"_s, QJsonObject{}},
        {"a turn without its text", u"turns"_s, QJsonArray{QJsonObject{{u"speaker"_s, u"Speaker 1"_s}}}},
        {"a turn that is no object", u"turns"_s, QJsonArray{7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject broken = good;
        // Undefined in the table stands for a missing key, as JSON has no such value; null is a
        // separate case and is inserted as it is.
        if (c.value.isUndefined())
            broken.remove(c.key);
        else
            broken.insert(c.key, c.value);
        EXPECT_EQ(SpeakersRunResult::fromJson(broken), std::nullopt);
    }
    // An unknown key neither spoils the record nor leaves a trace in it, so a reader tolerates
    // fields it does not know.
    QJsonObject extra = good;
    extra.insert(u"later"_s, true);
    EXPECT_EQ(SpeakersRunResult::fromJson(extra), twoSpeakerResult());
}
