#include "audio/RecordingToggle.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<void> NullRecordingToggle::toggleRecord() {
    logLine(u"VirevidState"_s, u"No recording control to stop the running recording before the switch"_s);
    co_return;
}
