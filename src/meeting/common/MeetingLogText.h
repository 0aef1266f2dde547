#pragma once

#include <QString>

#include <exception>

// The tag of the coordinator's log lines.
inline constexpr auto kCoordinatorTag = u"MeetingCoordinator";

// An error as the coordinator's log lines give it: a component error's
// detail with its paths redacted, else the exception's own text.
QString describeMeetingError(const std::exception& error);
