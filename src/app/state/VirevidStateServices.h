#pragma once

class Clock;
class DiagnosticsHooks;
class ExternalImports;
class LibraryLifecycle;
class LocalApiControl;
class LoginItemService;
class MeetingControl;
class ModelInstallQueries;
class ModelLifecycle;
class OsFeatures;
class SettingsStore;
class StatusBarFactory;
class TimerSource;
class VoiceTypingControl;

// The services the app-wide state drives, handed in by the composition root.
// Subsystems that are not built yet are wired as their null implementations.
struct VirevidStateServices {
    SettingsStore& settings;
    Clock& clock;
    TimerSource& timers;
    LibraryLifecycle& library;
    ModelInstallQueries& models;
    ModelLifecycle& modelLifecycle;
    VoiceTypingControl& voiceTyping;
    MeetingControl& meetings;
    LocalApiControl& localApi;
    DiagnosticsHooks& diagnostics;
    StatusBarFactory& statusBar;
    ExternalImports& imports;
    LoginItemService& loginItem;
    OsFeatures& osFeatures;
};
