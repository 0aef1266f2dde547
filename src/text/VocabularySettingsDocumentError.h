#pragma once

#include "core/Error.h"
#include "text/VocabularyRuleValidationIssue.h"

#include <QString>

#include <optional>

// Why a vocabulary could not be exported, imported, committed or saved as a
// draft. The user text is `errorDescription()`; the log detail names the
// case and numbers only, never a term.
class VocabularySettingsDocumentError final : public Error {
public:
    enum class Kind {
        unsupportedVersion,
        tooManyTerms,
        tooManyRules,
        duplicateTerm,
        invalidRule,
        invalidUTF8,
        invalidFormat,
    };

    static VocabularySettingsDocumentError unsupportedVersion(qint64 version);
    static VocabularySettingsDocumentError tooManyTerms(qsizetype maximum);
    static VocabularySettingsDocumentError tooManyRules(qsizetype maximum);
    // The earlier of the two terms that are equal ignoring case.
    static VocabularySettingsDocumentError duplicateTerm(const QString& term);
    // The first issue the rules have.
    static VocabularySettingsDocumentError invalidRule(const VocabularyRuleValidationIssue& issue);
    static VocabularySettingsDocumentError invalidUTF8();
    static VocabularySettingsDocumentError invalidFormat();

    Kind kind() const noexcept { return m_kind; }
    std::optional<qint64> version() const { return m_version; }
    std::optional<qsizetype> maximum() const { return m_maximum; }
    std::optional<QString> term() const { return m_term; }
    std::optional<VocabularyRuleValidationIssue> issue() const { return m_issue; }

    // The localised message, formatted with the payload where there is one.
    QString errorDescription() const { return userText(); }

    bool operator==(const VocabularySettingsDocumentError& other) const {
        return m_kind == other.m_kind && m_version == other.m_version && m_maximum == other.m_maximum &&
               m_term == other.m_term && m_issue == other.m_issue;
    }

private:
    VocabularySettingsDocumentError(Kind kind, const QString& code, const QString& userText, const QString& detail);

    Kind m_kind;
    std::optional<qint64> m_version;
    std::optional<qsizetype> m_maximum;
    std::optional<QString> m_term;
    std::optional<VocabularyRuleValidationIssue> m_issue;
};
