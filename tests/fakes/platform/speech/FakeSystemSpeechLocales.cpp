/*
 * Answers locale questions from two lists a test fills and counts the reads of each list; looking
 * up an equivalent is not counted.
 */
#include "fakes/platform/speech/FakeSystemSpeechLocales.h"

QCoro::Task<QStringList> FakeSystemSpeechLocales::supportedLocales() {
    ++supportedQueries;
    // A copy: GCC 12 moves out of a member named in co_return.
    const QStringList answer = supported;
    co_return answer;
}

QCoro::Task<QStringList> FakeSystemSpeechLocales::installedLocales() {
    ++installedQueries;
    const QStringList answer = installed;
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeSystemSpeechLocales::supportedLocaleEquivalent(QString identifier) {
    // Only the wanted identifier is normalised, so entries of `supported` need underscores:
    // "en-us" becomes "en_us", matches "en_US" and is answered as "en_US".
    const QString wanted = identifier.trimmed().replace(u'-', u'_');
    for (const QString& locale : supported) {
        if (locale.compare(wanted, Qt::CaseInsensitive) == 0) {
            const QString answer = locale;
            co_return answer;
        }
    }
    co_return std::nullopt;
}
