#pragma once

#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>

// The first of these programs that is not on PATH; empty when all are.
inline QString firstMissingTool(std::initializer_list<QString> tools) {
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

// A test that needs these programs fails in CI without them (the setup
// installs them there) and skips visibly elsewhere. For a test body or SetUp.
#define REQUIRE_TOOLS(...)                                                                                         \
    do {                                                                                                           \
        const QString missingTool = firstMissingTool({__VA_ARGS__});                                               \
        if (!missingTool.isEmpty()) {                                                                              \
            if (qEnvironmentVariableIsSet("CI"))                                                                   \
                FAIL() << missingTool.toStdString() << " is not installed";                                        \
            GTEST_SKIP() << missingTool.toStdString() << " is not installed";                                      \
        }                                                                                                          \
    } while (false)
