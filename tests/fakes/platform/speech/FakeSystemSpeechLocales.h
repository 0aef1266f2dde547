#pragma once

#include "platform/speech/SystemSpeechLocales.h"

// Answers what the test put in, and counts the questions.
class FakeSystemSpeechLocales final : public SystemSpeechLocales {
public:
    bool isAvailable() const override { return available; }
    QCoro::Task<QStringList> supportedLocales() override {
        ++supportedQueries;
        // A copy: GCC 12 moves out of a member named in co_return.
        const QStringList answer = supported;
        co_return answer;
    }
    QCoro::Task<QStringList> installedLocales() override {
        ++installedQueries;
        const QStringList answer = installed;
        co_return answer;
    }
    // Case-insensitive, with "-" and "_" alike, as the system compares them.
    QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString identifier) override {
        const QString wanted = identifier.trimmed().replace(u'-', u'_');
        for (const QString& locale : supported) {
            if (locale.compare(wanted, Qt::CaseInsensitive) == 0) {
                const QString answer = locale;
                co_return answer;
            }
        }
        co_return std::nullopt;
    }

    bool available = true;
    QStringList supported {QStringLiteral("en_US")};
    QStringList installed {QStringLiteral("en_US")};
    int supportedQueries = 0;
    int installedQueries = 0;
};
