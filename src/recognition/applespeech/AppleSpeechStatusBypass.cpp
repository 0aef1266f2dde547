#include "recognition/applespeech/AppleSpeechStatusBypass.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

namespace AppleSpeechStatusBypass {

QString outcomeText(const std::optional<Check>& check, double timeoutSeconds) {
    if (!check)
        return u"bypass=failed analyzer_error=timeout_%1s"_s.arg(timeoutSeconds);
    if (!check->eligible)
        return u"bypass=not_eligible"_s;
    if (check->probe && check->probe->succeeded)
        return u"bypass=prepared"_s;
    const std::optional<QString> domain = check->probe ? check->probe->errorDomain : std::nullopt;
    const std::optional<int> code = check->probe ? check->probe->errorCode : std::nullopt;
    return u"bypass=failed analyzer_error=%1/%2"_s.arg(domain.value_or(u"?"_s),
                                                       code ? QString::number(*code) : u"?"_s);
}

void logOutcome(const std::optional<Check>& check, double timeoutSeconds) {
    logLine(u"Apple Speech", u"status bypass: "_s + outcomeText(check, timeoutSeconds));
}

} // namespace AppleSpeechStatusBypass
