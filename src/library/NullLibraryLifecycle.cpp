#include "library/LibraryLifecycle.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

void NullLibraryLifecycle::unavailable(QStringView step) {
    logLine(u"Startup", u"step=%1 skipped reason=library_unavailable"_s.arg(step));
}
