/*
 * Answers for a library that is not there: steps are only logged as skipped and a recycle-bin move
 * reports false.
 */
#include "library/LibraryLifecycle.h"

#include "core/Log.h"

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

void NullLibraryLifecycle::unavailable(QStringView step) {
    logLine(u"Startup", u"step=%1 skipped reason=library_unavailable"_s.arg(step));
}

QCoro::Task<bool> NullLibraryLifecycle::moveToRecycleBinAwaited(QList<std::shared_ptr<Message>>) {
    co_return false;
}
