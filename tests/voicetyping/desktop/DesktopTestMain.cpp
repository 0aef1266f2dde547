// The main of the desktop tests: a private X server and the xcb platform,
// so that the paste's clipboard is a real selection on it; with the text
// field argument it is instead the application that receives the paste.
#include "DesktopVoiceTyping.h"

#include "support/PrivateXvfbMain.h"
#include "support/QtTextField.h"

#include <QGuiApplication>
#include <QStandardPaths>

namespace {

const PrivateXvfb* g_xvfb = nullptr;

} // namespace

const PrivateXvfb* desktopTestServer() {
    return g_xvfb;
}

int main(int argc, char** argv) {
    if (const std::optional<int> child = runAsQtTextFieldChildIfAsked(argc, argv))
        return *child;
    return runTestsOnPrivateXvfb<QGuiApplication>(argc, argv, g_xvfb);
}
