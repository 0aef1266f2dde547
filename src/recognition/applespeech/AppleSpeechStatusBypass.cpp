/*
 * Turns the result of a status-bypass check into one line of log text: logOutcome puts a prefix
 * before what outcomeText returns, and no state is kept between calls.
 */
#include "recognition/applespeech/AppleSpeechStatusBypass.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

namespace AppleSpeechStatusBypass {

namespace {

// A decimal that always shows its fraction ("1.0").
QString timeoutText(double seconds) {
    // Fifteen significant digits print 1 as "1", which then gains ".0"; 0.25 already has its
    // point, and an exponent form such as 1e+20 is left alone.
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

} // namespace

QString outcomeText(const std::optional<Check>& check, double timeoutSeconds) {
    if (!check)
        return u"bypass=failed analyzer_error=timeout_"_s + timeoutText(timeoutSeconds) + u's';
    if (!check->eligible)
        return u"bypass=not_eligible"_s;
    if (check->probe && check->probe->succeeded)
        return u"bypass=prepared"_s;
    // An eligible check that has no probe gets here too and reads "?/?".
    const std::optional<QString> domain = check->probe ? check->probe->errorDomain : std::nullopt;
    const std::optional<int> code = check->probe ? check->probe->errorCode : std::nullopt;
    return u"bypass=failed analyzer_error=%1/%2"_s.arg(domain.value_or(u"?"_s),
                                                       code ? QString::number(*code) : u"?"_s);
}

void logOutcome(const std::optional<Check>& check, double timeoutSeconds) {
    logLine(u"Apple Speech", u"status bypass: "_s + outcomeText(check, timeoutSeconds));
}

} // namespace AppleSpeechStatusBypass
