#pragma once

#include <QStringView>

// True when the process runs under a test runner: the environment holds
// "XCTestConfigurationFilePath" (its value is not looked at). Computed once.
bool isHostedByTestRunner();

// "[AppRuntime] hosting XCTest — skipped <step>"
void logSkippedUnderTestHost(QStringView step);
