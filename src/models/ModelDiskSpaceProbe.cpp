/*
 * Races a disk measurement against a deadline and turns a missed deadline into an unknown
 * assessment, which the policy's texts treat as no reason to warn.
 */
#include "models/ModelDiskSpaceProbe.h"

#include "core/Log.h"
#include "core/WithTimeout.h"

#include <QLocale>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<ModelDiskSpacePolicy::Assessment> ModelDiskSpaceProbe::assessment(
    QCoro::Task<ModelDiskSpacePolicy::Assessment> measurement, double deadlineSeconds, TimerSource& timers) {
    // The race's one-shot outcome lets exactly one of the measurement and the
    // deadline answer.
    auto racing = withTimeoutOrNone(timers, deadlineSeconds, std::move(measurement));
    const std::optional<ModelDiskSpacePolicy::Assessment> answer = co_await std::move(racing);
    // An unknown assessment from the measurement itself is still an answer and is returned without
    // the log line.
    if (answer)
        co_return *answer;
    logLine(u"ModelDiskSpace", u"query exceeded %1s \u2014 treating as unknown"_s.arg(deadlineText(deadlineSeconds)));
    co_return ModelDiskSpacePolicy::Assessment::unknown();
}

QString ModelDiskSpaceProbe::deadlineText(double seconds) {
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    // Whole numbers print without a point, so 1 becomes "1.0" while 0.25 stays as it is; infinity
    // and NaN must not gain a ".0".
    if (std::isfinite(seconds) && !text.contains(u'.'))
        text += u".0"_s;
    return text;
}
