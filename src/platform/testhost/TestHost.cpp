#include "platform/testhost/TestHost.h"

#include "core/Log.h"

#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

bool isHostedByTestRunner() {
    // Presence alone counts: a runner may export the variable empty.
    static const bool hosted = qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
    return hosted;
}

void logSkippedUnderTestHost(QStringView step) {
    QString message = u"hosting XCTest — skipped "_s;
    message += step;
    logLine(u"AppRuntime", message);
}
