// The main of the dictation tests: a private home for the test process, and
// with the text field argument the Qt application that receives the words.
#include "support/PrivateTestHome.h"
#include "support/QtTextField.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], kQtTextFieldArgument) == 0) {
        QStandardPaths::setTestModeEnabled(true);
        return runQtTextFieldChild(argc, argv);
    }
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
