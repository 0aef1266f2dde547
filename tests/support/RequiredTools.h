#pragma once

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The first of these programs that is not on PATH; empty when all are.
inline QString firstMissingTool(const QStringList& tools) {
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

// A test that needs a program fails in CI without it (the setup installs
// it there) and skips visibly elsewhere: `missing` names the program that is
// not there, empty when nothing is missing. For a test body or SetUp.
#define REQUIRE_NOTHING_MISSING(missing)                                                                           \
    do {                                                                                                           \
        const QString missingTool = (missing);                                                                     \
        if (!missingTool.isEmpty()) {                                                                              \
            if (qEnvironmentVariableIsSet("CI"))                                                                   \
                FAIL() << missingTool.toStdString() << " is not installed";                                        \
            GTEST_SKIP() << missingTool.toStdString() << " is not installed";                                      \
        }                                                                                                          \
    } while (false)

// The same for programs looked up on PATH.
#define REQUIRE_TOOLS(...) REQUIRE_NOTHING_MISSING(firstMissingTool({__VA_ARGS__}))
