/*
 * Builds the errors that checking and importing a vocabulary document can throw. Each factory
 * pairs a kind with a code, a text for the user and a detail string, and hands the last three to
 * the Error base. The code is the key of the localized text, so a message and its code come from
 * the same constant. Factories with a value to report also store it in a member after
 * construction, so a caller can read it without parsing the message.
 */
#include "text/VocabularySettingsDocumentError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "VocabularySettingsDocument";

// The %1 is filled by arg() in the factory, so a translation has to keep the placeholder or the
// version is lost from the message.
constexpr LocalizedText kUnsupportedVersion{
    kContext, "vocabulary_error_unsupported_version", "Unsupported vocabulary document version",
    "This vocabulary file has version %1, which this version of Murmurscribe cannot read."};
// Plural texts take their count through text(maximum) and use %n instead of %1. With a limit of
// 150 the English plural form reads "A vocabulary can hold at most 150 terms."
constexpr LocalizedPluralText kTooManyTerms{kContext, "vocabulary_error_too_many_terms",
                                            "Vocabulary document term limit", "A vocabulary can hold at most %n term.",
                                            "A vocabulary can hold at most %n terms."};
constexpr LocalizedPluralText kTooManyRules{kContext, "vocabulary_error_too_many_rules",
                                            "Vocabulary document replacement rule limit",
                                            "A vocabulary can hold at most %n replacement rule.",
                                            "A vocabulary can hold at most %n replacement rules."};
constexpr LocalizedText kDuplicateTerm{kContext, "vocabulary_error_duplicate_term", "Vocabulary document duplicate term",
                                       "The term \u201c%1\u201d appears more than once (ignoring case)."};
constexpr LocalizedText kInvalidRule{kContext, "vocabulary_error_invalid_rule",
                                     "Vocabulary document contains invalid rules",
                                     "The vocabulary contains replacement rules that are not valid."};
constexpr LocalizedText kInvalidUTF8{kContext, "vocabulary_error_invalid_utf8", "Vocabulary import is not UTF-8",
                                     "The file is not UTF-8 text."};
constexpr LocalizedText kInvalidFormat{kContext, "vocabulary_error_invalid_format",
                                       "Vocabulary document format is invalid",
                                       "The file is not a valid Murmurscribe vocabulary."};

// A template because the plain and the plural text are different types; it needs nothing from them
// but a key member. Changing a key therefore changes the error code as well.
template <typename Text>
QString codeOf(const Text& text) {
    return QString::fromUtf8(text.key);
}

} // namespace

VocabularySettingsDocumentError::VocabularySettingsDocumentError(Kind kind, const QString& code,
                                                                 const QString& userText, const QString& detail)
    : Error(code, userText, detail), m_kind(kind) {}

VocabularySettingsDocumentError VocabularySettingsDocumentError::unsupportedVersion(qint64 version) {
    // For version 2 the user text names the number 2 and the detail reads "unsupported vocabulary
    // document version=2". The detail is a fixed English string that does not go through the
    // localized texts.
    VocabularySettingsDocumentError error(Kind::unsupportedVersion, codeOf(kUnsupportedVersion),
                                          kUnsupportedVersion.text().arg(version),
                                          u"unsupported vocabulary document version=%1"_s.arg(version));
    error.m_version = version;
    return error;
}

VocabularySettingsDocumentError VocabularySettingsDocumentError::tooManyTerms(qsizetype maximum) {
    VocabularySettingsDocumentError error(Kind::tooManyTerms, codeOf(kTooManyTerms), kTooManyTerms.text(maximum),
                                          u"too many vocabulary terms maximum=%1"_s.arg(maximum));
    error.m_maximum = maximum;
    return error;
}

VocabularySettingsDocumentError VocabularySettingsDocumentError::tooManyRules(qsizetype maximum) {
    VocabularySettingsDocumentError error(Kind::tooManyRules, codeOf(kTooManyRules), kTooManyRules.text(maximum),
                                          u"too many replacement rules maximum=%1"_s.arg(maximum));
    // The same member holds the limit for terms and for rules, so the kind must be read to know
    // which one was exceeded.
    error.m_maximum = maximum;
    return error;
}

VocabularySettingsDocumentError VocabularySettingsDocumentError::duplicateTerm(const QString& term) {
    // The term appears in the user text and in m_term, but the detail leaves it out, so the user's
    // own words do not enter that string.
    VocabularySettingsDocumentError error(Kind::duplicateTerm, codeOf(kDuplicateTerm), kDuplicateTerm.text().arg(term),
                                          u"duplicate vocabulary term"_s);
    error.m_term = term;
    return error;
}

VocabularySettingsDocumentError VocabularySettingsDocumentError::invalidRule(
    const VocabularyRuleValidationIssue& issue) {
    // The user text does not say which rule is at fault. The detail gives the 0-based position, so
    // index=2 means the third rule, and the whole issue, with its kind and any earlier rule, is
    // kept in m_issue.
    VocabularySettingsDocumentError error(Kind::invalidRule, codeOf(kInvalidRule), kInvalidRule.text(),
                                          u"invalid replacement rule index=%1"_s.arg(issue.index));
    error.m_issue = issue;
    return error;
}

VocabularySettingsDocumentError VocabularySettingsDocumentError::invalidUTF8() {
    return VocabularySettingsDocumentError(Kind::invalidUTF8, codeOf(kInvalidUTF8), kInvalidUTF8.text(),
                                           u"vocabulary import is not UTF-8"_s);
}

VocabularySettingsDocumentError VocabularySettingsDocumentError::invalidFormat() {
    // Used for several faults, among them a wrong format name, an untrimmed term, a repeated rule
    // id and an import without terms, so the kind alone does not tell which one occurred.
    return VocabularySettingsDocumentError(Kind::invalidFormat, codeOf(kInvalidFormat), kInvalidFormat.text(),
                                           u"vocabulary document format is invalid"_s);
}
