/*
 * Logs each request under its operation name and does nothing else.
 */
#include "recognition/ModelLifecycle.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

void NullModelLifecycle::unavailable(QStringView operation) {
    logLine(u"ModelLifecycle", u"operation=%1 skipped reason=recognition_unavailable"_s.arg(operation));
}

QCoro::Task<> NullModelLifecycle::changeModel(VirevidModel) {
    unavailable(u"changeModel");
    // Makes this a coroutine; without it the function would have to return a task object.
    co_return;
}
