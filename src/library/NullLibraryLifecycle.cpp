#include "library/LibraryLifecycle.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

void NullLibraryLifecycle::unavailable(QStringView step) {
    logLine(u"Startup", u"step=%1 skipped reason=library_unavailable"_s.arg(step));
}

bool NullLibraryLifecycle::flushLibraryForTermination() {
    // Without a library nothing was ever loaded, which is what the real
    // flush reports in the same situation.
    logLine(u"MessagePersistence", u"event=termination-flush skipped reason=index_not_loaded");
    return false;
}
