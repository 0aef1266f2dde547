#pragma once

#include "platform/keyboard/KeyEventPoster.h"

#include <QString>
#include <QStringList>

// What the paste inserter needs to know of a target application: whether it
// needs the slow-paste profile (longer settle, auto-submit and dwell times)
// and which key chord pastes into it. Pure functions of the identifier the
// application layer gives and of the folder of its executable.

// Remote-desktop and virtualisation clients, compared exactly.
const QStringList& remoteDesktopBundleIdentifiers();
// Chromium-based browsers, compared exactly.
const QStringList& chromiumBrowserBundleIdentifiers();

// Slow for a remote-desktop client, an Electron application (its folder
// holds "resources/app.asar") or one with Chromium's renderer helpers.
// `bundlePath` is the folder of the executable; empty when unknown.
bool slowPasteProfileApplies(const QString& bundleIdentifier, const QString& bundlePath);
// A Chromium browser by identifier, or a folder that holds Chromium's
// "chrome_100_percent.pak".
bool hasChromiumRendererHelpers(const QString& bundleIdentifier, const QString& bundlePath);

// Terminal emulators: Ctrl+V is a control character there, so they paste with
// Ctrl+Shift+V. Compared without regard to case (WM_CLASS and desktop-file ids
// spell them differently).
const QStringList& terminalEmulatorBundleIdentifiers();
// xterm pastes the primary selection with Shift+Insert and has no clipboard
// paste chord by default.
const QStringList& primarySelectionBundleIdentifiers();
// Ctrl+V unless the identifier is a terminal emulator's or xterm's.
PasteChord pasteChordFor(const QString& bundleIdentifier);
