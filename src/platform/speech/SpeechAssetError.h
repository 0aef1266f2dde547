#pragma once

#include "core/Error.h"

#include <QString>

// A failure of the speech asset inventory, with the domain and integer code
// that log lines print and callers classify by.
class SpeechAssetError final : public Error {
public:
    // The domain of the system speech errors, and the code of a reservation
    // refused because the application holds as many as it may.
    static QString speechErrorDomain();
    static constexpr qint64 kTooManyAssetLocalesAllocated = 11;
    // The domain of this program's own asset errors and their codes.
    static QString modelErrorDomain();
    static constexpr qint64 kLocaleNotSupported = 1;
    static constexpr qint64 kModelPackageNotInstalled = 2;

    SpeechAssetError(QString domain, qint64 code, QString snakeCode, QString description, QString logDetail);

    static SpeechAssetError tooManyAssetLocalesAllocated(int capacity);
    static SpeechAssetError localeNotSupported(const QString& locale);
    // The text names the package that brings the model.
    static SpeechAssetError modelPackageNotInstalled(const QString& locale, const QString& package);

    QString errorDomain() const override { return m_domain; }
    qint64 domainCode() const override { return m_domainCode; }
    bool isTooManyAssetLocalesAllocated() const;

private:
    QString m_domain;
    qint64 m_domainCode;
};
