#pragma once

#include <chrono>

// How long a test waits for real work (a child process, a bus call, a worker,
// a signal) before it counts as hung. Generous on purpose: a machine running
// many tests at once can be slow, and only a hang should ever reach it.
inline constexpr std::chrono::milliseconds kHangBound = std::chrono::seconds(60);
// The same bound for Qt calls that take whole milliseconds.
inline constexpr int kHangBoundMs = static_cast<int>(kHangBound.count());
