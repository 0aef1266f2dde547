#pragma once

#include <QByteArray>
#include "support/HangBound.h"
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

// The clipboard tests run on an X server of their own: their main starts a
// private Xvfb and the xcb platform before the QGuiApplication. Without
// Xvfb the tests fail in CI and are skipped elsewhere.
bool xvfbClipboardAvailable();

#define REQUIRE_XVFB_CLIPBOARD()                                                                                   \
    do {                                                                                                           \
        if (!xvfbClipboardAvailable()) {                                                                           \
            if (qEnvironmentVariableIsSet("CI"))                                                                   \
                FAIL() << "Xvfb is not installed";                                                                 \
            GTEST_SKIP() << "Xvfb is not installed";                                                               \
        }                                                                                                          \
    } while (false)

// Another application that copies: this test program started again as a
// plain Qt client on the same display, owning the clipboard with `text`
// until it is destroyed.
class OtherClipboardClient {
public:
    explicit OtherClipboardClient(const QString& text) {
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QStringLiteral("--own-clipboard"), text});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_started = m_process.waitForStarted(kHangBoundMs);
        while (m_started && !m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kHangBoundMs)) {
                m_started = false;
                break;
            }
        }
        m_started = m_started && m_process.readLine().trimmed() == "ready";
    }
    ~OtherClipboardClient() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    OtherClipboardClient(const OtherClipboardClient&) = delete;
    OtherClipboardClient& operator=(const OtherClipboardClient&) = delete;

    bool hasCopied() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};
