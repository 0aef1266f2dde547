#include "text/VocabularyReplacementRule.h"

#include "core/StoredJson.h"

#include <QJsonDocument>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kIdKey = u"id";
constexpr QStringView kFindKey = u"find";
constexpr QStringView kReplacementKey = u"replacement";

// A JSON string as Qt's writer puts it. Most texts need no escape and go out
// as their UTF-8; the few with a quote, a backslash, a control character or
// a surrogate are written by Qt itself, so both forms agree to the byte.
void appendJsonString(QByteArray& out, const QString& text) {
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate();
    });
    if (plain) {
        out += '"';
        out += text.toUtf8();
        out += '"';
        return;
    }
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(wrapped).sliced(1, wrapped.size() - 2);
}

} // namespace

QJsonObject VocabularyReplacementRule::toJson() const {
    QJsonObject object;
    StoredJson::put(object, kIdKey, id);
    StoredJson::put(object, kFindKey, find);
    StoredJson::put(object, kReplacementKey, replacement);
    return object;
}

VocabularyReplacementRule VocabularyReplacementRule::fromJson(const QJsonObject& object) {
    VocabularyReplacementRule rule;
    rule.id = StoredJson::requireUuid(object, kIdKey);
    rule.find = StoredJson::requireString(object, kFindKey);
    rule.replacement = StoredJson::requireString(object, kReplacementKey);
    return rule;
}

QJsonArray VocabularyReplacementRule::listToJson(const QList<VocabularyReplacementRule>& rules) {
    QJsonArray array;
    for (const VocabularyReplacementRule& rule : rules)
        array.append(rule.toJson());
    return array;
}

QByteArray VocabularyReplacementRule::listToCompactJson(const QList<VocabularyReplacementRule>& rules) {
    QByteArray out;
    out.reserve(rules.size() * 96 + 2);
    out += '[';
    for (const VocabularyReplacementRule& rule : rules) {
        if (out.size() > 1)
            out += ',';
        // Qt writes an object's keys sorted: find, id, replacement.
        out += "{\"find\":";
        appendJsonString(out, rule.find);
        out += ",\"id\":\"";
        out += rule.id.toByteArray(QUuid::WithoutBraces).toUpper();
        out += "\",\"replacement\":";
        appendJsonString(out, rule.replacement);
        out += '}';
    }
    out += ']';
    return out;
}

QList<VocabularyReplacementRule> VocabularyReplacementRule::listFromJson(const QJsonArray& array) {
    QList<VocabularyReplacementRule> rules;
    rules.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            throw StoredJsonError(u"rules"_s, u"expected object"_s);
        rules.append(fromJson(value.toObject()));
    }
    return rules;
}
