#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

// An X server of the test's own: Xvfb on a display it picks itself
// (-displayfd), so parallel tests never share one, stopped with the test. No
// window manager runs on it. `extraArguments` go to the server as they are
// (`-extension XTEST` turns an extension off).
class PrivateXvfb {
public:
    explicit PrivateXvfb(const QStringList& extraArguments = {}) {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments(QStringList {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                           QStringLiteral("-noreset")} +
                              extraArguments);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(5000))
            throw std::runtime_error("Xvfb could not be started");
        while (!m_server.canReadLine()) {
            if (!m_server.waitForReadyRead(10000))
                throw std::runtime_error("Xvfb printed no display number");
        }
        m_display = QStringLiteral(":") + QString::fromUtf8(m_server.readLine().trimmed());
    }
    ~PrivateXvfb() {
        m_server.terminate();
        if (!m_server.waitForFinished(2000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // The DISPLAY value, ":<n>".
    QString display() const { return m_display; }
    // The server's process, which stands for "another application" where a
    // test needs one.
    qint64 processId() const { return m_server.processId(); }

private:
    QProcess m_server;
    QString m_display;
};
