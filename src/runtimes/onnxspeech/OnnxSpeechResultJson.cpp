/*
 * Turns the library's JSON answer into an OnnxSpeechResult, checking types strictly but tolerating
 * absent fields. The two helpers read one field each, and the main function checks array elements
 * and that times match tokens. Error details give field names, counts or parse positions, never
 * the recognised text.
 */
#include "runtimes/onnxspeech/OnnxSpeechResultJson.h"

#include "runtimes/onnxspeech/OnnxSpeechError.h"
#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {

// Absent and null both read as empty. Other types throw, because toString() would quietly turn a
// number into an empty string.
QString stringField(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw OnnxSpeechError::resultUnreadable(u"result field %1 is not a string"_s.arg(key));
    return value.toString();
}

// Checks only the field itself; the caller must check the elements.
QJsonArray arrayField(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw OnnxSpeechError::resultUnreadable(u"result field %1 is not an array"_s.arg(key));
    return value.toArray();
}

}  // namespace

OnnxSpeechResult onnxSpeechResultFromJson(QByteArrayView json) {
    QJsonParseError error;
    // Valid JSON can still be refused: "[1]" parses without error but is not an object. Empty
    // input fails as a parse error.
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw OnnxSpeechError::resultUnreadable(
            u"result is not a JSON object: %1 at byte %2 of %3"_s.arg(error.errorString()).arg(error.offset).arg(
                json.size()));
    const QJsonObject object = document.object();

    OnnxSpeechResult result;
    result.text = stringField(object, u"text"_s);
    result.language = stringField(object, u"lang"_s);
    result.emotion = stringField(object, u"emotion"_s);
    result.event = stringField(object, u"event"_s);
    for (const QJsonValue token : arrayField(object, u"tokens"_s)) {
        if (!token.isString())
            throw OnnxSpeechError::resultUnreadable(u"a result token is not a string"_s);
        result.tokens.append(token.toString());
    }
    // Whole numbers such as 1 also pass isDouble(). With three tokens, three times or none are
    // accepted, while two make the check below throw.
    for (const QJsonValue time : arrayField(object, u"timestamps"_s)) {
        if (!time.isDouble())
            throw OnnxSpeechError::resultUnreadable(u"a result token time is not a number"_s);
        result.tokenTimes.append(time.toDouble());
    }
    // Times belong to tokens: a model either times every token or none.
    if (!result.tokenTimes.isEmpty() && result.tokenTimes.size() != result.tokens.size())
        throw OnnxSpeechError::resultUnreadable(u"result has %1 token times for %2 tokens"_s.arg(
            result.tokenTimes.size()).arg(result.tokens.size()));
    return result;
}
