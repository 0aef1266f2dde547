#pragma once

#include <QString>

#include <memory>

struct ApplicationServices;
class SupportContextBuilder;
class SupportDiagnostics;

// The diagnostics report and the support buttons' diagnostics as the
// program builds them: the report over the live app state, the meeting
// store and detection, the stall and persistence summaries, behind the
// confirmation alert; the support context and the report's head come from
// `supportContext`. The services and the builder must outlive what this
// returns.
std::unique_ptr<SupportDiagnostics> makeApplicationSupportDiagnostics(ApplicationServices& services,
                                                                      const SupportContextBuilder& supportContext);
