#pragma once

#include "platform/speech/SystemSpeechLocales.h"

// Answers what the test put in, and counts the questions.
class FakeSystemSpeechLocales final : public SystemSpeechLocales {
public:
    bool isAvailable() const override { return available; }
    QCoro::Task<QStringList> supportedLocales() override;
    QCoro::Task<QStringList> installedLocales() override;
    // Case-insensitive, with "-" and "_" alike, as the system compares them.
    QCoro::Task<std::optional<QString>> supportedLocaleEquivalent(QString identifier) override;

    bool available = true;
    QStringList supported {QStringLiteral("en_US")};
    QStringList installed {QStringLiteral("en_US")};
    int supportedQueries = 0;
    int installedQueries = 0;
};
