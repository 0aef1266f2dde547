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

// xterm running `cat` into a file of the test's, as a terminal application
// without AT-SPI. The terminal passes each key on at once (no line editing),
// so the file shows what arrived as it arrives.
class XtermWithCat {
public:
    explicit XtermWithCat(const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        const QString script = QStringLiteral("stty -icanon && : > '%1' && exec cat > '%2'")
                                   .arg(m_folder.filePath(QStringLiteral("ready")),
                                        m_folder.filePath(QStringLiteral("typed")));
        m_process.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                  script});
    }
    ~XtermWithCat() { quit(); }
    XtermWithCat(const XtermWithCat&) = delete;
    XtermWithCat& operator=(const XtermWithCat&) = delete;

    bool waitUntilReady() {
        return spinUntil([&] {
            return QFile::exists(m_folder.filePath(QStringLiteral("ready"))) ||
                   m_process.state() == QProcess::NotRunning;
        }) && m_process.state() == QProcess::Running;
    }
    qint32 processID() const { return static_cast<qint32>(m_process.processId()); }
    QString typed() const {
        QFile file(m_folder.filePath(QStringLiteral("typed")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForTyped(const QString& expected) const {
        return spinUntil([&] { return typed() == expected; });
    }
    void quit() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kHangBoundMs))
            m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};
