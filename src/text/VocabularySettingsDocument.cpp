/*
 * Moves the vocabulary between three places: an exported or imported file, the committed settings
 * and the draft of the rule list. Export, import and commit all pass through validated(), which is
 * the one gate for limits, duplicates and rule issues. Import tries JSON first and falls back to
 * plain lines of terms. Saving edited rules either commits them with the stored terms or writes
 * the draft, and loading the draft falls back to the committed list.
 */
#include "text/VocabularySettingsDocument.h"

#include "core/StoredJson.h"
#include "platform/settings/SettingsStore.h"
#include "text/TextCharacters.h"
#include "text/VocabularyReplacementRules.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocumentError.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kFormatKey = u"format";
constexpr QStringView kVersionKey = u"version";
constexpr QStringView kTermsKey = u"terms";
constexpr QStringView kReplacementsKey = u"replacements";

bool hasUniqueIds(const QList<VocabularyReplacementRule>& rules) {
    // Null ids are compared like any others, so two rules whose id was never set count as a
    // repeat.
    QSet<QUuid> seen;
    seen.reserve(rules.size());
    for (const VocabularyReplacementRule& rule : rules) {
        if (seen.contains(rule.id))
            return false;
        seen.insert(rule.id);
    }
    return true;
}

QByteArray compactRules(const QList<VocabularyReplacementRule>& rules) {
    return VocabularyReplacementRule::listToCompactJson(rules);
}

} // namespace

VocabularySettingsDocument VocabularySettingsDocument::make(QStringList terms,
                                                            QList<VocabularyReplacementRule> replacements) {
    // Nothing is checked here: a document built from too many or repeated terms only fails once
    // validated() runs on it.
    return VocabularySettingsDocument{kFormat.toString(), kVersion, std::move(terms), std::move(replacements)};
}

VocabularySettingsDocument VocabularySettingsDocument::validated() const {
    using E = VocabularySettingsDocumentError;
    // The order decides which error the user sees. Format and version come first, since the other
    // limits only have a meaning for a document of this format, and the size checks come before
    // the loops, so an oversized list is refused without being walked.
    if (format != kFormat)
        throw E::invalidFormat();
    if (version != kVersion)
        throw E::unsupportedVersion(version);
    if (terms.size() > kMaxTerms)
        throw E::tooManyTerms(kMaxTerms);
    if (replacements.size() > kMaxVocabularyReplacementRules)
        throw E::tooManyRules(kMaxVocabularyReplacementRules);
    // Maps each folded term to the position of its first use, so the error can name the earlier
    // spelling: for "Foo", "foo" the second term finds position 0 and duplicateTerm carries "Foo".
    QHash<QString, qsizetype> firstByFolded;
    firstByFolded.reserve(terms.size());
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const QString& term = terms[i];
        const QString trimmed = term.trimmed();
        // Terms must arrive already trimmed. " foo" is refused rather than corrected, because this
        // method returns the document unchanged.
        if (trimmed.isEmpty() || trimmed != term)
            throw E::invalidFormat();
        const QString folded = caseFoldedInRootLocale(term);
        const auto earlier = firstByFolded.constFind(folded);
        if (earlier != firstByFolded.cend())
            throw E::duplicateTerm(terms[*earlier]);
        firstByFolded.insert(folded, i);
    }
    const QList<VocabularyRuleValidationIssue> issues = validateReplacementRules(replacements);
    // Only the first issue is carried by the error, even when the list has several.
    if (!issues.isEmpty())
        throw E::invalidRule(issues.first());
    if (!hasUniqueIds(replacements))
        throw E::invalidFormat();
    return *this;
}

QJsonObject VocabularySettingsDocument::toJson() const {
    QJsonObject object;
    StoredJson::put(object, kFormatKey, format);
    StoredJson::put(object, kVersionKey, version);
    StoredJson::put(object, kTermsKey, QJsonArray::fromStringList(terms));
    StoredJson::put(object, kReplacementsKey, VocabularyReplacementRule::listToJson(replacements));
    return object;
}

VocabularySettingsDocument VocabularySettingsDocument::fromJson(const QJsonObject& object) {
    VocabularySettingsDocument document;
    document.format = StoredJson::requireString(object, kFormatKey);
    const std::optional<qint64> version = StoredJson::readInt64(object, kVersionKey);
    if (!version)
        throw StoredJsonError(kVersionKey.toString(), u"missing"_s);
    document.version = *version;
    const std::optional<QJsonArray> terms = StoredJson::readArray(object, kTermsKey);
    if (!terms)
        throw StoredJsonError(kTermsKey.toString(), u"missing"_s);
    for (const QJsonValue& term : *terms) {
        // toString() would turn a number or null into an empty string, so the type is checked
        // before the value is taken.
        if (!term.isString())
            throw StoredJsonError(kTermsKey.toString(), u"expected string"_s);
        document.terms.append(term.toString());
    }
    const std::optional<QJsonArray> replacements = StoredJson::readArray(object, kReplacementsKey);
    if (!replacements)
        throw StoredJsonError(kReplacementsKey.toString(), u"missing"_s);
    document.replacements = VocabularyReplacementRule::listFromJson(*replacements);
    return document;
}

QByteArray exportData(const VocabularySettingsDocument& document) {
    // Qt's writer sorts an object's keys and leaves "/" unescaped, as the file asks.
    return QJsonDocument(document.validated().toJson()).toJson(QJsonDocument::Indented);
}

VocabularySettingsDocument importDocument(const QByteArray& fileData) {
    using E = VocabularySettingsDocumentError;
    // A byte-order mark that editors on other systems write is skipped by
    // both the decoder and Qt's JSON parser, so it never joins the first term.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(fileData);
    if (utf8.hasError())
        throw E::invalidUTF8();

    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(fileData, &parseError);
    if (parseError.error == QJsonParseError::NoError && json.isObject()) {
        // Stays empty when the object lacks a key or has a wrong type. {"format":"x"} fails at the
        // version, is caught, and then meets the check for a leading brace below, which reports
        // invalidFormat.
        std::optional<VocabularySettingsDocument> decoded;
        try {
            decoded = VocabularySettingsDocument::fromJson(json.object());
        } catch (const StoredJsonError&) {
        }
        if (decoded) {
            // Repeated ids in a file are repaired here, because validated() would refuse the whole
            // document for them. That call stands outside the try block, so an unsupported version
            // or a duplicate term reaches the caller with its own error.
            decoded->replacements = withUniqueRuleIDs(decoded->replacements);
            return decoded->validated();
        }
    }

    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace())
        ++first;
    // Text that looks like JSON but did not decode as a document must not be imported as terms, or
    // its braces and keys would become vocabulary. A well-formed array such as ["foo"] is refused
    // here too.
    if (first < text.size() && (text[first] == u'{' || text[first] == u'['))
        throw E::invalidFormat();
    const QStringList terms = nonEmptyTrimmedLines(text);
    if (terms.isEmpty())
        throw E::invalidFormat();
    // The lines are held to the same limits as a document: 151 of them throw tooManyTerms, and
    // "Foo" and "foo" on two lines throw duplicateTerm.
    return VocabularySettingsDocument::make(terms, {}).validated();
}

void commitDocument(const VocabularySettingsDocument& document, SettingsStore& settings) {
    // Validation and serialisation both finish before the first write, so a refused document
    // leaves the terms, the rules and the draft as they were.
    const VocabularySettingsDocument valid = document.validated();
    const QByteArray rules = compactRules(valid.replacements);
    VocabularySettings::customVocabulary.write(settings, valid.terms.join(u'\n'));
    VocabularySettings::customVocabularyReplacementRules.write(settings, rules);
    settings.remove(VocabularySettings::customVocabularyReplacementRulesDraft.name);
}

QStringList loadVocabularyTerms(const SettingsStore& settings) {
    return nonEmptyTrimmedLines(VocabularySettings::customVocabulary.read(settings));
}

QList<VocabularyReplacementRule> loadDraftReplacementRules(const SettingsStore& settings) {
    if (const std::optional<QByteArray> draft =
            settings.dataValue(VocabularySettings::customVocabularyReplacementRulesDraft.name)) {
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(*draft, &parseError);
        // The draft is not run through validateReplacementRules, so a list with blank or
        // conflicting rules comes back for further editing. Broken JSON, a wrong type or too many
        // rules lead to the committed list instead.
        if (parseError.error == QJsonParseError::NoError && json.isArray() &&
            json.array().size() <= kMaxVocabularyReplacementRules) {
            try {
                return withUniqueRuleIDs(VocabularyReplacementRule::listFromJson(json.array()));
            } catch (const StoredJsonError&) {
            }
        }
    }
    return withUniqueRuleIDs(loadVocabularyReplacementRules(settings));
}

void saveDraftReplacementRules(const QList<VocabularyReplacementRule>& rules, SettingsStore& settings) {
    if (rules.size() > kMaxVocabularyReplacementRules || !hasUniqueIds(rules))
        throw VocabularySettingsDocumentError::invalidFormat();
    if (validateReplacementRules(rules).isEmpty()) {
        // A list without issues is committed at once. When the stored terms
        // refuse the commit, the list is kept as the draft all the same, so
        // the edit survives a relaunch; the error still reaches the page.
        try {
            // The commit validates the stored terms as well, so rules without issues can still be
            // refused, for example when the stored terms hold both "Foo" and "foo".
            commitDocument(VocabularySettingsDocument::make(loadVocabularyTerms(settings), rules), settings);
        } catch (const VocabularySettingsDocumentError&) {
            VocabularySettings::customVocabularyReplacementRulesDraft.write(settings, compactRules(rules));
            throw;
        }
        return;
    }
    // The committed list is not touched here, so transcripts keep using the former rules while the
    // edited list has issues.
    VocabularySettings::customVocabularyReplacementRulesDraft.write(settings, compactRules(rules));
}

QList<VocabularyReplacementRule> withUniqueRuleIDs(const QList<VocabularyReplacementRule>& rules) {
    if (hasUniqueIds(rules))
        return rules;
    QList<VocabularyReplacementRule> unique;
    unique.reserve(rules.size());
    QSet<QUuid> seen;
    seen.reserve(rules.size());
    // Each rule is taken by value so its id can be changed without touching the caller's list. Ids
    // A, B, A become A, B and a new one; order and texts stay.
    for (VocabularyReplacementRule rule : rules) {
        // The loop also tests the fresh id against those already used, so what is inserted below
        // is new to the set.
        while (seen.contains(rule.id))
            rule.id = QUuid::createUuid();
        seen.insert(rule.id);
        unique.append(std::move(rule));
    }
    return unique;
}
