#pragma once

#include "support/HangBound.h"
#include "support/SpinUntil.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <optional>

// A Qt text field in a process of its own on an X display, as the
// application that receives typed keys. The program that uses it runs the
// child part when started with kQtTextFieldArgument.
inline constexpr const char* kQtTextFieldArgument = "--text-field";

// The child: a text field on $DISPLAY that prints "ready" once it has the
// keyboard focus and then its text after each change (UTF-8 in hex), until
// standard input closes.
inline int runQtTextFieldChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.setMaxLength(1 << 20);
    field.resize(600, 40);
    field.show();
    QObject::connect(&field, &QLineEdit::textChanged, &field, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().toHex().constData());
        std::fflush(stdout);
    });
    // Without a window manager the window takes the focus itself, once it
    // is mapped.
    QTimer focus;
    QObject::connect(&focus, &QTimer::timeout, &field, [&field, &focus] {
        if (field.isActiveWindow() && field.hasFocus()) {
            focus.stop();
            std::puts("ready");
            std::fflush(stdout);
            return;
        }
        field.activateWindow();
        field.setFocus();
    });
    focus.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QApplication::exec();
}

// A test program's main starts with this: started with kQtTextFieldArgument
// the program is the text field child, and this gives its exit status.
inline std::optional<int> runAsQtTextFieldChildIfAsked(int argc, char** argv) {
    if (argc < 2 || qstrcmp(argv[1], kQtTextFieldArgument) != 0)
        return std::nullopt;
    QStandardPaths::setTestModeEnabled(true);
    return runQtTextFieldChild(argc, argv);
}

// The parent's side: starts `program` in its child part on `display`.
class QtTextField {
public:
    QtTextField(const QString& program, const QString& display) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line == "ready")
                    m_ready = true;
                else if (line.startsWith("text "))
                    m_text = QString::fromUtf8(QByteArray::fromHex(line.mid(5)));
            }
        });
        m_process.start(program, {QString::fromLatin1(kQtTextFieldArgument)});
    }
    ~QtTextField() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kHangBoundMs))
            m_process.kill();
    }
    QtTextField(const QtTextField&) = delete;
    QtTextField& operator=(const QtTextField&) = delete;

    bool waitUntilReady() {
        return spinUntil([this] { return m_ready || m_process.state() == QProcess::NotRunning; }) && m_ready;
    }
    QString text() const { return m_text; }
    qint32 processID() const { return static_cast<qint32>(m_process.processId()); }

private:
    QProcess m_process;
    bool m_ready = false;
    QString m_text;
};
