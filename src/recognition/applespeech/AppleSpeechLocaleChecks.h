#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class SystemSpeechLocales;

// The locale steps every analyser set-up shares. GUI thread.
namespace AppleSpeechLocaleChecks {

// The supported locale spelled exactly as asked, else the supported
// equivalent of the identifier; none when there is neither.
QCoro::Task<std::optional<QString>> resolveSupportedLocale(SystemSpeechLocales& locales, QString identifier);
// The supported locale for a run's set-up, the advisory logged; throws
// AppleSpeechTranscriptionError::unsupportedLocale when there is none.
QCoro::Task<QString> requireSupportedLocale(SystemSpeechLocales& locales, QString identifier);
// Logs when the installed locales do not list the resolved one (compared
// with "-" for "_" and in lower case); never fails, never stops a run.
QCoro::Task<> logInstalledLocaleAdvisory(SystemSpeechLocales& locales, QString resolvedIdentifier);

} // namespace AppleSpeechLocaleChecks
