// The main of a test program on a private home whose own executable also
// plays the Qt text field that receives typed or pasted text.
#include "support/PrivateTestHome.h"
#include "support/QtTextField.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (const std::optional<int> child = runAsQtTextFieldChildIfAsked(argc, argv))
        return *child;
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
