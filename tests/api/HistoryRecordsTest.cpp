/*
 * Checks the JSON form of the history records, the params that clients send and the results they
 * get back, in both directions. A table of golden cases writes each record to compact JSON,
 * compares the bytes, and then reads the golden text, not the written one, back into an equal
 * record. Other tables feed hand-written JSON to the readers and state which of it must be
 * refused. The builder functions at the top supply routes and a detail that several tests share,
 * so changing one of their values also changes the golden text that spells it out.
 */
#include "api/protocol/HistoryRecords.h"
#include "api/protocol/LocalApiJson.h"

#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A record that can't be written yields the word "unwritable". It equals no golden text, since
// those all start with a brace, so the failure shows up as an ordinary mismatch.
QByteArray compactHistoryJson(const QJsonObject& object) {
    return LocalApiJson::writeCompact(object).value_or("unwritable");
}

// Text that doesn't parse, and a top-level array, both come out as Undefined, which is no object.
// A typo in a golden text therefore fails the read-back check.
QJsonValue parsedHistoryJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(QJsonValue::Undefined);
}

// The values are given by position, in the order the record declares its fields, which is not the
// sorted order of the keys in the golden text. Both fractions, .5 and 0.875, are exact in binary,
// so they are written short and compare equal after reading.
ASRRouteInfo fullRoute() {
    return ASRRouteInfo{1798621200.5, u"virevid"_s, u"small"_s,    u"auto"_s,    u"de"_s,
                        u"de"_s,       0.875,        u"none"_s,     u"vad"_s,     u"de_DE"_s,
                        u"12"_s,       u"6.1.0"_s,   u"installed"_s};
}

// Leaves out the confidence and the last four fields, the optional ones. The detected language is
// required, so a route without one still carries a text, here "unavailable".
ASRRouteInfo bareRoute() {
    return ASRRouteInfo{1.0, u"parakeet"_s, u"v2"_s, u"en"_s, u"en"_s, u"unavailable"_s,
                        std::nullopt, u"none"_s, u"whole"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// Sets every optional field, so that a test can reset the ones it wants absent. The slashes in the
// audio path make the escaping visible, and totalChars is independent of the text: 2400 here
// against the six characters of "Ana\nHi".
TranscriptDetail speakersDetail() {
    TranscriptDetail detail;
    detail.id = u"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B"_s;
    detail.title = u"Standup"_s;
    detail.date = u"2026-12-30T09:00:00Z"_s;
    detail.source = u"meeting"_s;
    detail.durationSec = 62.5;
    detail.totalChars = 2400;
    detail.offset = 1000;
    detail.truncated = true;
    detail.text = u"Ana\nHi"_s;
    detail.audioPath = u"/home/u/a.m4a"_s;
    detail.route = bareRoute();
    detail.status = u"normal"_s;
    detail.rawText = u"hi"_s;
    // A start of 0.0 is a value that is present, not an absent one: the golden text has "start":0
    // for it, while a turn without a start has no such key.
    detail.speakers = QList<SpeakerTurnInfo>{{u"Ana"_s, 0.0, u"Hi"_s}};
    return detail;
}

// A record's JSON, the record read back from it, and the golden bytes.
struct HistoryGolden {
    // Names the case in the trace of a failed check.
    const char* name;
    std::function<QJsonObject()> write;
    std::function<bool(const QJsonValue&)> readsBackEqual;
    QByteArray golden;
};

// Hides the record's type behind two functions, so that records of different types can stand in
// one array. Each function keeps its own copy of the record, because the argument is gone by the
// time the loop calls them.
template <typename T>
HistoryGolden goldOf(const char* name, T record, QByteArray json) {
    // An unreadable value gives an empty optional, which is unequal to one that holds the record.
    // The check then returns false and needs no separate test for a failed read.
    return HistoryGolden{name, [record] { return record.toJson(); },
                         [record](const QJsonValue& value) { return T::fromJson(value) == std::optional<T>(record); },
                         std::move(json)};
}

} // namespace

// Every record in its fullest and its barest form: the keys are the field
// names, an absent optional has no key and never a null, "/" travels as "\/".
TEST(HistoryRecords, writeTheirGoldenJsonAndReadItBack) {
    // QJsonObject keeps its keys sorted, so the golden texts list them alphabetically, whatever
    // the order of the fields. Whole doubles lose their fraction (20.0 is written as 20), and
    // letters beyond ASCII stay as UTF-8. The records don't judge ranges: an offset of -3 is
    // written and read back as it is. A false or an empty text that was set keeps its key, as with
    // "latest":false and "query":"".
    const HistoryGolden cases[] = {
        goldOf("route, full", fullRoute(),
               R"({"backend":"virevid","createdAt":1798621200.5,"detectedLanguage":"de","detectionConfidence":0.875,)"
               R"("effectiveLanguage":"de","fallbackReason":"none","model":"small","requestedLanguage":"auto",)"
               R"("resolvedLocaleIdentifier":"de_DE","runtimeOSBuild":"6.1.0","runtimeOSVersion":"12",)"
               R"("segmentation":"vad","systemAssetState":"installed"})"),
        goldOf("route, bare", bareRoute(),
               R"({"backend":"parakeet","createdAt":1,"detectedLanguage":"unavailable","effectiveLanguage":"en",)"
               R"("fallbackReason":"none","model":"v2","requestedLanguage":"en","segmentation":"whole"})"),
        goldOf("turn", SpeakerTurnInfo{u"Speaker 1"_s, 12.25, u"Hello"_s},
               R"({"speaker":"Speaker 1","start":12.25,"text":"Hello"})"),
        goldOf("turn without start", SpeakerTurnInfo{u"Ana"_s, std::nullopt, u""_s},
               R"({"speaker":"Ana","text":""})"),
        goldOf("list params", HistoryListParams{5, u"imported"_s, 10.5, 20.0},
               R"({"from":10.5,"limit":5,"source":"imported","to":20})"),
        goldOf("list params, empty", HistoryListParams{}, "{}"),
        goldOf("summary of a failed note",
               TranscriptSummary{u"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B"_s, u"clip.wav"_s, u"2026-12-30T09:00:00Z"_s,
                                 std::nullopt, u"imported"_s, 0, u""_s, u"failed"_s},
               R"({"charCount":0,"date":"2026-12-30T09:00:00Z","id":"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B",)"
               R"("preview":"","source":"imported","status":"failed","title":"clip.wav"})"),
        goldOf("list result",
               HistoryListResult{{TranscriptSummary{u"A"_s, u"T"_s, u"D"_s, 3.5, u"recorded"_s, 2, u"hi"_s,
                                                    std::nullopt}}},
               R"({"items":[{"charCount":2,"date":"D","durationSec":3.5,"id":"A","preview":"hi",)"
               R"("source":"recorded","title":"T"}]})"),
        goldOf("list result, empty", HistoryListResult{}, R"({"items":[]})"),
        goldOf("search params", HistorySearchParams{u"café"_s, 100, std::nullopt, 5.0},
               R"({"limit":100,"query":"café","to":5})"),
        goldOf("search params, query only", HistorySearchParams{u""_s, std::nullopt, std::nullopt, std::nullopt},
               R"({"query":""})"),
        goldOf("search result",
               HistorySearchResult{{SearchHit{u"A"_s, u"T"_s, u"D"_s, u"fn_quick"_s, u"…a/b…"_s}}},
               R"({"items":[{"date":"D","id":"A","snippet":"…a\/b…","source":"fn_quick","title":"T"}]})"),
        goldOf("search result, empty", HistorySearchResult{}, R"({"items":[]})"),
        goldOf("get params", HistoryGetParams{u"a"_s, false, u"speakers"_s, 1, -3, true},
               R"({"format":"speakers","id":"a","includeRawText":true,"latest":false,"maxChars":1,"offset":-3})"),
        goldOf("get params, empty", HistoryGetParams{}, "{}"),
        goldOf("detail, speakers", speakersDetail(),
               R"({"audioPath":"\/home\/u\/a.m4a","date":"2026-12-30T09:00:00Z","durationSec":62.5,)"
               R"("id":"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B","offset":1000,"rawText":"hi",)"
               R"("route":{"backend":"parakeet","createdAt":1,"detectedLanguage":"unavailable",)"
               R"("effectiveLanguage":"en","fallbackReason":"none","model":"v2","requestedLanguage":"en",)"
               R"("segmentation":"whole"},"source":"meeting","speakers":[{"speaker":"Ana","start":0,"text":"Hi"}],)"
               R"("status":"normal","text":"Ana\nHi","title":"Standup","totalChars":2400,"truncated":true})"),
        goldOf("detail, text",
               TranscriptDetail{u"A"_s, u""_s, u"D"_s, u"recorded"_s, std::nullopt, 0, 7, false, u""_s,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
               R"({"date":"D","id":"A","offset":7,"source":"recorded","text":"","title":"","totalChars":0,)"
               R"("truncated":false})"),
        goldOf("export record", TranscriptExportRecord::fromDetail(speakersDetail(), std::nullopt),
               R"({"audioPath":"\/home\/u\/a.m4a","date":"2026-12-30T09:00:00Z","durationSec":62.5,)"
               R"("id":"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B","language":"en","rawText":"hi",)"
               R"("route":{"backend":"parakeet","createdAt":1,"detectedLanguage":"unavailable",)"
               R"("effectiveLanguage":"en","fallbackReason":"none","model":"v2","requestedLanguage":"en",)"
               R"("segmentation":"whole"},"schemaVersion":1,"source":"meeting","status":"normal","text":"Ana\nHi",)"
               R"("title":"Standup"})"),
    };
    for (const HistoryGolden& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray written = compactHistoryJson(c.write());
        // Compared as std::string, which gtest prints as readable text when the two differ.
        EXPECT_EQ(written.toStdString(), c.golden.toStdString());
        // Holds the rule about absent optionals on its own, so it still fails if a golden text is
        // updated to match a writer that began to emit null. No case may therefore use a text that
        // contains "null".
        EXPECT_FALSE(written.contains("null"));
        // Reads the golden text and not the written bytes. Otherwise a key misspelled alike in
        // writer and reader would cancel itself out.
        EXPECT_TRUE(c.readsBackEqual(parsedHistoryJson(c.golden)));
    }
}

// The builder copies the detail, takes the turns it is given (not the
// detail's) and the language from the route; without a route neither.
TEST(HistoryRecords, exportRecordTakesItsTurnsAndLanguageFromWhatItIsGiven) {
    // Two turns that differ from the detail's single one (Ana at 0.0), so equality shows which
    // list was taken and that its order was kept.
    const QList<SpeakerTurnInfo> turns{{u"Bea"_s, 4.0, u"Later"_s}, {u"Ana"_s, 9.0, u"Yes"_s}};
    const TranscriptExportRecord withRoute = TranscriptExportRecord::fromDetail(speakersDetail(), turns);
    EXPECT_EQ(withRoute.schemaVersion, 1);
    EXPECT_EQ(withRoute.speakers, turns);
    EXPECT_EQ(withRoute.language, u"en"_s);
    EXPECT_EQ(withRoute.route, bareRoute());
    // The text stays the detail's own, "Ana\nHi". It is not put together anew from the turns that
    // were passed in.
    EXPECT_EQ(withRoute.text, speakersDetail().text);

    // Only the route and the audio path are reset here. The language has to vanish with the route,
    // as it has no other source.
    TranscriptDetail routeless = speakersDetail();
    routeless.route.reset();
    routeless.audioPath.reset();
    // This detail still holds Ana's turn. Passing no turns must nevertheless leave the speakers
    // key out, which shows that the builder doesn't fall back on the detail's list.
    const QJsonObject json = TranscriptExportRecord::fromDetail(routeless, std::nullopt).toJson();
    for (const QString& key : {u"route"_s, u"language"_s, u"audioPath"_s, u"speakers"_s})
        EXPECT_FALSE(json.contains(key)) << key.toStdString();
}

// A missing required field, a value of the wrong type anywhere (nested
// records and array elements too) or a value that is not an object makes a
// record unreadable; null reads as absent, unknown keys are ignored.
TEST(HistoryRecords, readOnlyWhatHoldsEveryRequiredFieldWithItsType) {
    // One input for one reader. The reader is reduced to a yes or no, so cases for different
    // record types share a table.
    struct Case {
        const char* name;
        std::function<bool(const QJsonValue&)> reads;
        QByteArray json;
        bool readable;
    };
    // Each of these keeps only whether the read succeeded. The values that were read are checked
    // by the golden cases.
    const auto summary = [](const QJsonValue& v) { return TranscriptSummary::fromJson(v).has_value(); };
    const auto detail = [](const QJsonValue& v) { return TranscriptDetail::fromJson(v).has_value(); };
    const auto list = [](const QJsonValue& v) { return HistoryListResult::fromJson(v).has_value(); };
    const auto search = [](const QJsonValue& v) { return HistorySearchParams::fromJson(v).has_value(); };
    const auto turn = [](const QJsonValue& v) { return SpeakerTurnInfo::fromJson(v).has_value(); };
    const auto route = [](const QJsonValue& v) { return ASRRouteInfo::fromJson(v).has_value(); };
    // The eight required fields of a detail, without the surrounding braces, so that a case can
    // append one more key and close the object itself.
    const QByteArray detailKeys = R"("id":"A","title":"T","date":"D","source":"s","totalChars":1,"offset":0,)"
                                  R"("truncated":false,"text":"x")";
    // Most refused cases differ from a readable one in a single spot, so the refusal can be traced
    // to that spot. A count may be written with a fraction only if it is zero: 7.0 reads, 1.5 does
    // not. The route {"backend":"virevid"} is an object but lacks required fields, and that alone
    // spoils the detail around it. The truncated case replaces text in a copy, because replace
    // changes the array it is called on.
    const Case cases[] = {
        {"summary", summary, R"({"id":"A","title":"T","date":"D","source":"s","charCount":1,"preview":"p"})", true},
        {"summary, null optionals and an unknown key", summary,
         R"({"id":"A","title":"T","date":"D","source":"s","charCount":1,"preview":"p","status":null,)"
         R"("durationSec":null,"extra":[1]})",
         true},
        {"summary, count with a fraction", summary,
         R"({"id":"A","title":"T","date":"D","source":"s","charCount":1.5,"preview":"p"})", false},
        {"summary, count as text", summary,
         R"({"id":"A","title":"T","date":"D","source":"s","charCount":"1","preview":"p"})", false},
        {"summary, no preview", summary, R"({"id":"A","title":"T","date":"D","source":"s","charCount":1})", false},
        {"summary, null title", summary,
         R"({"id":"A","title":null,"date":"D","source":"s","charCount":1,"preview":"p"})", false},
        {"summary, status as a number", summary,
         R"({"id":"A","title":"T","date":"D","source":"s","charCount":1,"preview":"p","status":1})", false},
        {"detail", detail, "{" + detailKeys + "}", true},
        {"detail, truncated as text", detail, "{" + QByteArray(detailKeys).replace("false", "\"no\"") + "}", false},
        {"detail, route not an object", detail, "{" + detailKeys + R"(,"route":"virevid"})", false},
        {"detail, unreadable route", detail, "{" + detailKeys + R"(,"route":{"backend":"virevid"}})", false},
        {"detail, unreadable turn", detail, "{" + detailKeys + R"(,"speakers":[{"text":"x"}]})", false},
        {"detail, speakers not an array", detail, "{" + detailKeys + R"(,"speakers":{}})", false},
        {"list, no items", list, "{}", false},
        {"list, an item that is not a summary", list, R"({"items":[7]})", false},
        {"search params, no query", search, R"({"limit":5})", false},
        {"search params, query as a number", search, R"({"query":5})", false},
        {"search params, limit as text", search, R"({"query":"a","limit":"5"})", false},
        {"search params, limit as 7.0", search, R"({"query":"a","limit":7.0})", true},
        {"turn, start as text", turn, R"({"speaker":"A","start":"0","text":""})", false},
        {"turn, no text", turn, R"({"speaker":"A","start":0})", false},
        {"route, no segmentation", route,
         R"({"createdAt":1,"backend":"b","model":"m","requestedLanguage":"r","effectiveLanguage":"e",)"
         R"("detectedLanguage":"d","fallbackReason":"f"})",
         false},
        {"summary, an array", summary, "[]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        // JSON with a typo would give a null document, and a case that expects a refusal would
        // then pass for the wrong reason.
        ASSERT_FALSE(document.isNull()) << c.json.constData();
        // Keeps a top-level array as an array, so that the "[]" case reaches the reader as a value
        // of the wrong type.
        const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        EXPECT_EQ(c.reads(value), c.readable);
    }
    // The list and get params accept an empty object, so their refusal here is due to the type of
    // the value and not to a missing key. The string "{}" is still a string, and its content is
    // not parsed. Null is refused as a whole record, though it counts as absent for a single
    // field.
    for (const QJsonValue& notAnObject : {QJsonValue(), QJsonValue(u"{}"_s), QJsonValue(3), QJsonValue(true)}) {
        EXPECT_FALSE(HistoryListParams::fromJson(notAnObject));
        EXPECT_FALSE(HistoryGetParams::fromJson(notAnObject));
        EXPECT_FALSE(HistorySearchParams::fromJson(notAnObject));
    }
}

// The params of the two methods whose unreadable params mean the defaults:
// a field of the wrong type makes the whole record unreadable (the method
// then runs with none), while what reads keeps every field unset that the
// client left out or sent as null.
TEST(HistoryRecords, paramsReadWithEachFieldUnsetUnlessGiven) {
    // Both records read the same JSON. An empty optional means that the record is unreadable,
    // while a default record means that it was read and no field was given.
    struct Case {
        QByteArray json;
        std::optional<HistoryListParams> list;
        std::optional<HistoryGetParams> get;
    };
    // A key that one record checks is unknown to the other: "limit":"5" spoils the list params and
    // leaves the get params at their defaults. 1e300 is a whole number but fits no integer, so it
    // is refused like a wrong type. What is given stays set even if it looks like a default: an
    // empty source, a false includeRawText and an offset of -1 all differ from unset fields.
    const Case cases[] = {
        {"{}", HistoryListParams{}, HistoryGetParams{}},
        {R"({"limit":null,"id":null,"format":null,"offset":null})", HistoryListParams{}, HistoryGetParams{}},
        {R"({"limit":"5"})", std::nullopt, HistoryGetParams{}},
        {R"({"limit":2.0,"source":"","from":1.5})", HistoryListParams{2, u""_s, 1.5, std::nullopt}, HistoryGetParams{}},
        {R"({"limit":1e300})", std::nullopt, HistoryGetParams{}},
        {R"({"maxChars":"9","id":"x"})", HistoryListParams{}, std::nullopt},
        {R"({"latest":"yes"})", HistoryListParams{}, std::nullopt},
        {R"({"id":7})", HistoryListParams{}, std::nullopt},
        {R"({"id":"x","latest":true,"includeRawText":false,"offset":-1})", HistoryListParams{},
         HistoryGetParams{u"x"_s, true, std::nullopt, std::nullopt, -1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.constData());
        const QJsonValue value = parsedHistoryJson(c.json);
        // Comparing the optionals tells three outcomes apart: unreadable, read with nothing set,
        // and read with the given fields.
        EXPECT_EQ(HistoryListParams::fromJson(value), c.list);
        EXPECT_EQ(HistoryGetParams::fromJson(value), c.get);
    }
}
