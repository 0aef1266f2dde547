#pragma once

#include <functional>

struct ApplicationServices;

// The crash handler and the crash reporter as the program makes them.
namespace ApplicationCrashReporting {

// The first thing the program does: from here on a crash leaves a report
// in "<state folder>/DiagnosticReports".
void installCrashHandler();

// The launch check behind the shell's crash-report hook: it owns its
// reporter, which asks through the services' dialogs and shows its toast in
// the meetings' toast queue (looked up when it is shown, as the queue is
// made after the services). Under a test runner it does nothing.
std::function<void()> makeCrashReportCheck(ApplicationServices& services);

} // namespace ApplicationCrashReporting
