#pragma once

#include "core/Clock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/apps/XcbRunningApplications.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/XtermWithCat.h"
#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/PastingVoiceTypingTextInserter.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

// The tests' X server, started by their main before the QGuiApplication;
// none when Xvfb is missing.
const PrivateXvfb* desktopTestServer();

// The first of `programs` that is not installed, empty when all are; the X
// server the tests' main starts counts as Xvfb.
inline QString missingDesktopProgram(const QStringList& programs) {
    return desktopTestServer() ? firstMissingTool(programs) : QStringLiteral("Xvfb");
}

#define REQUIRE_DESKTOP_PROGRAMS(...) REQUIRE_NOTHING_MISSING(missingDesktopProgram(__VA_ARGS__))

// Other clients answer within milliseconds; a loaded machine may take far
// longer, which must not fail a test.
inline constexpr std::chrono::milliseconds kPatientOwnerBound = std::chrono::seconds(15);

// The program's voice-typing delivery over one X display, built as the
// composition root builds it. The clipboard is the QGuiApplication's, on the
// tests' own server.
struct DesktopLayers {
    explicit DesktopLayers(const QString& display)
        : applications(display), keyboard(display),
          accessibility({keyboard, keyboard, applications, settings, QtTimerSource::shared(),
                         ApplicationBundleInfo{}}),
          inserter({clipboard, primarySelection, applications, keyboard, accessibility, settings,
                    SystemClock::shared(), QtTimerSource::shared()}) {
        clipboard.setOwnerAnswerBound(kPatientOwnerBound);
        primarySelection.setOwnerAnswerBound(kPatientOwnerBound);
    }

    std::optional<qint32> frontmostProcessID() const {
        const std::optional<RunningApplication> front = applications.frontmostApplication();
        return front ? std::optional<qint32>(front->processID) : std::nullopt;
    }
    bool waitUntilFrontmost(qint64 processID) const {
        return spinUntil([&] { return frontmostProcessID() == processID; });
    }

    FakeSettingsStore settings;
    QtPasteboard clipboard;
    QtPasteboard primarySelection{QClipboard::Selection};
    XcbRunningApplications applications;
    XcbKeyboardLayer keyboard;
    AccessibilityManager accessibility;
    PastingVoiceTypingTextInserter inserter;
};

// The fields of the last "[VoiceTyping][paste] " trace line logged.
inline QHash<QString, QString> lastPasteTrace(const LogCapture& log) {
    const QString prefix = QStringLiteral("[VoiceTyping][paste] ");
    QHash<QString, QString> fields;
    const QStringList lines = log.lines();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(prefix))
            continue;
        for (const QString& pair : line->mid(prefix.size()).split(u' ', Qt::SkipEmptyParts))
            fields.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        break;
    }
    return fields;
}
