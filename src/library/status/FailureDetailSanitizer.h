#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Keeps a failure detail only when it is short and cannot reveal where the
// user's files are or who the user is, so that it can be stored, shown and
// served by the local API.
class FailureDetailSanitizer {
public:
    static constexpr qsizetype kMaximumCharacters = 300;
    // Shorter login names are too likely to occur by chance to be looked for.
    static constexpr qsizetype kMinimumLoginNameLength = 3;

    FailureDetailSanitizer(QString homePath, QString loginName);
    // The current user's home folder and login name.
    static const FailureDetailSanitizer& shared();

    std::optional<QString> sanitized(QStringView text) const;

private:
    QString m_homePath;
    QString m_loginName;
};

std::optional<QString> sanitizedFailureDetail(QStringView text);
