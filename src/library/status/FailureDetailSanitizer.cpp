/*
 * Accepts a failure detail whole or rejects it whole: the trimmed text passes the length, path and
 * name tests, or nullopt comes back, and nothing is masked or cut out. The free function asks the
 * shared instance, which reads the home path and login name once, on first use.
 */
#include "library/status/FailureDetailSanitizer.h"

#include "core/GraphemeClusters.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace {

bool hasAtMostCharacters(const QString& text, qsizetype limit) {
    // A character is at least one UTF-16 unit, so short texts need no counting.
    if (text.size() <= limit)
        return true;
    // If the leading `limit` characters span the whole text, nothing was left over. So 301 units
    // that include one surrogate pair can still pass as 300 characters.
    return leadingUserPerceivedCharacters(text, limit).size() == text.size();
}

QString currentLoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // Reached when the effective user id has no passwd entry. If USER is unset too, the name is
    // empty and `sanitized` skips the name test.
    return qEnvironmentVariable("USER");
}

} // namespace

FailureDetailSanitizer::FailureDetailSanitizer(QString homePath, QString loginName)
    : m_homePath(std::move(homePath)), m_loginName(std::move(loginName)) {}

const FailureDetailSanitizer& FailureDetailSanitizer::shared() {
    static const FailureDetailSanitizer sanitizer(QDir::homePath(), currentLoginName());
    return sanitizer;
}

std::optional<QString> FailureDetailSanitizer::sanitized(QStringView text) const {
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty() || !hasAtMostCharacters(trimmed, kMaximumCharacters))
        return std::nullopt;
    if (trimmed.contains(u'/') || trimmed.contains(u'~'))
        return std::nullopt;
    // `contains` is true for an empty string, so an empty home path would otherwise reject every
    // detail.
    if (!m_homePath.isEmpty() && trimmed.contains(m_homePath))
        return std::nullopt;
    if (m_loginName.size() >= kMinimumLoginNameLength && trimmed.contains(m_loginName))
        return std::nullopt;
    return trimmed;
}

std::optional<QString> sanitizedFailureDetail(QStringView text) {
    return FailureDetailSanitizer::shared().sanitized(text);
}
