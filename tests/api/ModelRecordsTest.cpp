/*
 * Checks the JSON records for model and language lists, selections and transcriptions in both
 * directions: toJson output is compared as whole lines, and fromJson must give an equal record or
 * nothing. Input text goes through parsedRecord to become a QJsonValue, and output objects go
 * through written to become compact text. The refusal tests then show which fields are required
 * and that values of another type are not converted.
 */
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/ModelRecords.h"

#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that is not an object, or does not parse, becomes Undefined, the same value a request
// without params gives. A typo in a case would therefore look like absent params.
QJsonValue parsedRecord(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(QJsonValue::Undefined);
}

// The fallback is not JSON and matches no expected line, so a failed write shows up as an ordinary
// mismatch with a readable marker.
QByteArray written(const QJsonObject& object) {
    return LocalApiJson::writeCompact(object).value_or(QByteArray("<unwritable>"));
}

} // namespace

// Key names and nesting are the wire format: the lists keep their own keys
// ("models" for the model list, "items" for the languages).
TEST(ModelRecords, writeTheGoldenLines) {
    // Entries keep their list order while the keys inside each are sorted: the initializer gives
    // id, name, installed, active, but "active" is written first.
    const ModelsListResult models{{{u"parakeet"_s, u"Parakeet"_s, true, false},
                                   {u"virevid-small"_s, u"Virevid Small"_s, false, true}}};
    EXPECT_EQ(written(models.toJson()),
              R"({"models":[{"active":false,"id":"parakeet","installed":true,"name":"Parakeet"},)"
              R"({"active":true,"id":"virevid-small","installed":false,"name":"Virevid Small"}]})");
    const LanguagesListResult languages{{{u"auto"_s, u"Auto"_s, true}, {u"yue"_s, u"粵語"_s, false}}};
    EXPECT_EQ(written(languages.toJson()),
              QByteArray(R"({"items":[{"active":true,"code":"auto","name":"Auto"},)"
                         R"({"active":false,"code":"yue","name":")") +
                  u"粵語"_s.toUtf8() + R"("}]})");
    // An empty list still writes its key with an empty array; readers refuse a list whose key is
    // missing.
    EXPECT_EQ(written(ModelsListResult{}.toJson()), R"({"models":[]})");
    EXPECT_EQ(written(LanguagesListResult{}.toJson()), R"({"items":[]})");
    EXPECT_EQ(written(APIOKResult{true}.toJson()), R"({"ok":true})");
    EXPECT_EQ(written(TranscribeParams{u"/tmp/a b.wav"_s}.toJson()), R"({"path":"\/tmp\/a b.wav"})");
}

TEST(ModelRecords, readBackWhatTheyWrite) {
    const ModelsListResult models{{{u"sensevoice"_s, u"SenseVoice Small"_s, false, false}}};
    EXPECT_EQ(ModelsListResult::fromJson(models.toJson()), models);
    const LanguagesListResult languages{{{u"en"_s, u"English"_s, true}}};
    EXPECT_EQ(LanguagesListResult::fromJson(languages.toJson()), languages);
    // False is the telling value: a record holding false must come back as a record, not as a
    // failed read.
    EXPECT_EQ(APIOKResult::fromJson(APIOKResult{false}.toJson()), APIOKResult{false});
    EXPECT_EQ(ModelsSelectParams::fromJson(parsedRecord(R"({"id":"virevid-small"})")),
              ModelsSelectParams{u"virevid-small"_s});
    // Unknown keys are ignored, whatever their type.
    EXPECT_EQ(LanguageSelectParams::fromJson(parsedRecord(R"({"code":"en","extra":[1]})")), LanguageSelectParams{u"en"_s});
    // Readers take both forms of the solidus.
    EXPECT_EQ(TranscribeParams::fromJson(parsedRecord(R"({"path":"\/tmp/x.wav"})")), TranscribeParams{u"/tmp/x.wav"_s});
}

// Params that do not read are the dispatcher's "Missing …" refusal: a
// missing or null field, a field of another type, or no object at all.
TEST(ModelRecords, refuseParamsWithoutTheirTextField) {
    // The "code" case is valid for a language but has no "id". The last three values are no
    // objects, and a bare text is not taken as the id.
    const QJsonValue unreadable[] = {
        parsedRecord("{}"),
        parsedRecord(R"({"id":7})"),
        parsedRecord(R"({"id":null})"),
        parsedRecord(R"({"id":true})"),
        parsedRecord(R"({"id":["parakeet"]})"),
        parsedRecord(R"({"code":"en"})"),
        QJsonValue(u"parakeet"_s),
        QJsonValue(7),
        QJsonValue(QJsonValue::Undefined),
    };
    for (const QJsonValue& value : unreadable) {
        // QJsonDocument takes only an object or an array at its top, so the value is wrapped to
        // name the failing case. The undefined one shows as {}.
        SCOPED_TRACE(QJsonDocument(QJsonObject{{u"v"_s, value}}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(ModelsSelectParams::fromJson(value), std::nullopt);
    }
    EXPECT_EQ(LanguageSelectParams::fromJson(parsedRecord(R"({"code":1})")), std::nullopt);
    EXPECT_EQ(TranscribeParams::fromJson(parsedRecord(R"({"file":"/a.wav"})")), std::nullopt);
}

// A list with one element that does not read is unreadable as a whole.
TEST(ModelRecords, refuseAListWithAnUnreadableEntry) {
    // The first entry is complete, so a reader that merely skipped bad entries would return one
    // model here instead of nothing.
    EXPECT_EQ(ModelsListResult::fromJson(
                  parsedRecord(R"({"models":[{"id":"parakeet","name":"Parakeet","installed":true,"active":false},)"
                         R"({"id":"sensevoice","name":"SenseVoice Small","installed":"yes","active":false}]})")),
              std::nullopt);
    EXPECT_EQ(ModelsListResult::fromJson(parsedRecord(R"({"items":[]})")), std::nullopt);
    // The missing "active" does not default to false.
    EXPECT_EQ(LanguagesListResult::fromJson(parsedRecord(R"({"items":[{"code":"en","name":"English"}]})")), std::nullopt);
    EXPECT_EQ(LanguagesListResult::fromJson(parsedRecord(R"({"items":[7]})")), std::nullopt);
    // The number 1 is not taken for true.
    EXPECT_EQ(APIOKResult::fromJson(parsedRecord(R"({"ok":1})")), std::nullopt);
}

// Optional fields are left out, never null; the route nests as its own record.
TEST(ModelRecords, writeATranscriptionWithAndWithoutItsOptionalFields) {
    TranscribeResult result;
    result.messageId = u"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B"_s;
    result.title = u"Team call"_s;
    // A null text is still written, as "", unlike route and durationSec, which are left out while
    // unset. It reads back as equal because QString treats null and empty as the same in
    // comparisons.
    result.text = QString();
    result.elapsedSec = 1.5;
    EXPECT_EQ(written(result.toJson()),
              R"({"elapsedSec":1.5,"messageId":"3F2A9C01-B7D4-4E5F-9A1B-2C3D4E5F6A7B","text":"","title":"Team call"})");
    EXPECT_EQ(TranscribeResult::fromJson(result.toJson()), result);

    ASRRouteInfo route;
    // Quarters and halves are exact in binary, so the read-back can be compared for equality.
    route.createdAt = 1700000000.25;
    route.backend = u"appleSpeechTranscriber"_s;
    route.model = u"pocketsphinx"_s;
    route.requestedLanguage = u"en"_s;
    route.effectiveLanguage = u"en"_s;
    route.detectedLanguage = u"en"_s;
    route.fallbackReason = u"none"_s;
    route.segmentation = u"whole"_s;
    result.route = route;
    result.durationSec = 12.0;
    const QJsonObject object = result.toJson();
    EXPECT_EQ(object.value(u"durationSec"_s).toDouble(), 12.0);
    EXPECT_EQ(object.value(u"route"_s).toObject(), route.toJson());
    EXPECT_EQ(TranscribeResult::fromJson(object), result);

    QJsonObject broken = object;
    // A route that is present but unreadable must fail the whole result, not be dropped as if it
    // were absent.
    broken.insert(u"route"_s, QJsonObject{{u"backend"_s, 1}});
    EXPECT_EQ(TranscribeResult::fromJson(broken), std::nullopt);
    // Starts again from the good object, so that the missing elapsedSec is the only fault.
    broken = object;
    broken.remove(u"elapsedSec"_s);
    EXPECT_EQ(TranscribeResult::fromJson(broken), std::nullopt);
}
