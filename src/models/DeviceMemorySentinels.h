#pragma once

class SettingsStore;

// The in-flight markers that the GPU engines write before risky model work,
// so that a crash in the middle can be recognised at the next launch. Every
// exit path clears the markers this process owns.
namespace DeviceMemorySentinels {

// Removes the flag, start-time and owner keys of each engine's marker whose
// owner is this process, resets the in-process operation count, and writes
// the settings to disk. Any thread.
void clearOwnInFlightSentinels(SettingsStore& settings);

// The in-process count of nested Qwen3-ASR operations (guarded by the
// sentinel lock).
int qwenOperationCount();
void setQwenOperationCountForTesting(int count);

} // namespace DeviceMemorySentinels
