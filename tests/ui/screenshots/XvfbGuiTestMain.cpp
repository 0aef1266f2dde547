// The main of the screenshot tests: a private X server with Mesa's GL, so
// that shadows and other effects render as on a desktop.
#include "XvfbGui.h"

#include "support/PrivateXvfbMain.h"

#include <QApplication>

namespace {
const PrivateXvfb* g_xvfb = nullptr;
}

bool xvfbAvailable() {
    return g_xvfb != nullptr;
}

int main(int argc, char** argv) {
    // The GL scene graph, as on a desktop, not the software one of the
    // offscreen view tests.
    qunsetenv("QT_QUICK_BACKEND");
    return runTestsOnPrivateXvfb<QApplication>(argc, argv, g_xvfb);
}
