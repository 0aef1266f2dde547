/*
 * Turns a requested locale into one the system supports, or throws, before an analyser is set up.
 * Support is mandatory, while the check for an installed locale only writes to the log.
 * requireSupportedLocale() runs the two in that order, so the advisory sees the resolved
 * identifier and not the requested one.
 */
#include "recognition/applespeech/AppleSpeechLocaleChecks.h"

#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include "core/Log.h"
#include "platform/speech/SystemSpeechLocales.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace AppleSpeechLocaleChecks {

namespace {

// Makes spellings comparable: "en_US" and "en-us" both become "en-us". The argument is a copy
// because replace() changes it in place.
QString normalizedIdentifier(QString identifier) {
    return identifier.replace(u'_', u'-').toLower();
}

} // namespace

QCoro::Task<std::optional<QString>> resolveSupportedLocale(SystemSpeechLocales& locales, QString identifier) {
    const QStringList supported = co_await locales.supportedLocales();
    // An exact match keeps the caller's spelling and saves the second query.
    if (supported.contains(identifier))
        co_return identifier;
    co_return co_await locales.supportedLocaleEquivalent(identifier);
}

QCoro::Task<QString> requireSupportedLocale(SystemSpeechLocales& locales, QString identifier) {
    QCoro::Task<std::optional<QString>> resolving = resolveSupportedLocale(locales, identifier);
    const std::optional<QString> resolved = co_await std::move(resolving);
    if (!resolved)
        throw AppleSpeechTranscriptionError::unsupportedLocale(identifier);
    const QString resolvedIdentifier = *resolved;
    // Awaited only for its log line; the resolved identifier is returned whatever it finds.
    QCoro::Task<> advising = logInstalledLocaleAdvisory(locales, resolvedIdentifier);
    co_await std::move(advising);
    co_return resolvedIdentifier;
}

QCoro::Task<> logInstalledLocaleAdvisory(SystemSpeechLocales& locales, QString resolvedIdentifier) {
    try {
        const QStringList installed = co_await locales.installedLocales();
        const QString wanted = normalizedIdentifier(resolvedIdentifier);
        for (const QString& locale : installed) {
            // A listed locale returns without logging.
            if (normalizedIdentifier(locale) == wanted)
                co_return;
        }
    } catch (const std::exception& error) {
        logLine(u"Apple Speech"_s, u"installedLocales failed: "_s + QString::fromUtf8(error.what()));
    }
    logLine(u"Apple Speech"_s, u"installedLocales does not list "_s + resolvedIdentifier
                                  + u" — attempting anyway (advisory check)"_s);
}

} // namespace AppleSpeechLocaleChecks
