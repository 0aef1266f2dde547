#pragma once

#include "platform/clipboard/Pasteboard.h"
#include "support/HangBound.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The clipboard tests run on an X server of their own: their main starts a
// private Xvfb and the xcb platform before the QGuiApplication. Without
// Xvfb the tests fail in CI and are skipped elsewhere.
bool xvfbClipboardAvailable();

#define REQUIRE_XVFB_CLIPBOARD() REQUIRE_NOTHING_MISSING(xvfbClipboardAvailable() ? QString() : QStringLiteral("Xvfb"))

// Bytes of a repeating pattern, alike in the test and its child programs.
inline QByteArray patternBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Another application on the same display: this test program (or another
// program built with this main, `program`) started again in one of the roles
// its main knows, talking over its standard output line
// by line. An owner keeps the selection until it is destroyed. The test's
// own event loop runs while it waits, so that our clipboard can answer the
// other client meanwhile.
class OtherClipboardClient {
public:
    // Owns the clipboard with `text`, through Qt.
    explicit OtherClipboardClient(const QString& text)
        : OtherClipboardClient(QStringList {QStringLiteral("--own-clipboard"), text}) {}
    explicit OtherClipboardClient(const QStringList& arguments,
                                  const QString& program = QCoreApplication::applicationFilePath()) {
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted(kHangBoundMs) && nextLine() == "ready";
    }
    ~OtherClipboardClient() {
        m_process.closeWriteChannel();
        if (!spinUntil([&] { return m_process.state() == QProcess::NotRunning; }))
            m_process.kill();
        m_process.waitForFinished(kHangBoundMs);
    }
    OtherClipboardClient(const OtherClipboardClient&) = delete;
    OtherClipboardClient& operator=(const OtherClipboardClient&) = delete;

    // Owns the selection with an item of several types, through Qt.
    static QStringList owning(const PasteboardItem& item, const QString& selection = QStringLiteral("clipboard")) {
        QStringList arguments {QStringLiteral("--own-items"), selection};
        for (const auto& [type, bytes] : item.data)
            arguments << type << QString::fromLatin1(bytes.toBase64());
        return arguments;
    }
    // Owns the clipboard with `size` bytes of patternBytes under `type`.
    static QStringList owningPattern(const QString& type, qsizetype size) {
        return {QStringLiteral("--own-pattern"), type, QString::number(size)};
    }
    // The same over plain xcb, sent in increments of `chunk` bytes.
    static QStringList owningPatternIncrementally(const QString& type, qsizetype size, qsizetype chunk) {
        return {QStringLiteral("--own-incrementally"), type, QString::number(size), QString::number(chunk)};
    }
    // Reads every type of the selection through Qt, then quits.
    static QStringList reading(const QString& selection = QStringLiteral("clipboard")) {
        return {QStringLiteral("--read-items"), selection};
    }
    // Takes the clipboard over with the contents it reads, as a clipboard
    // manager does.
    static QStringList takingOver() { return {QStringLiteral("--take-over")}; }
    // Owns the clipboard and never answers a request for it.
    static QStringList owningSilently() { return {QStringLiteral("--own-silently")}; }

    bool hasCopied() const { return m_started; }
    bool isReady() const { return m_started; }

    // What a reader found: its lines up to "end", as one item.
    PasteboardItem readItem() {
        PasteboardItem item;
        for (QByteArray line = nextLine(); !line.isEmpty() && line != "end"; line = nextLine()) {
            // Empty data leaves the type alone on its line.
            const qsizetype space = line.indexOf(' ');
            if (space < 0)
                item.data.append({QString::fromUtf8(line), QByteArray()});
            else
                item.data.append({QString::fromUtf8(line.left(space)), QByteArray::fromBase64(line.mid(space + 1))});
        }
        return item;
    }

private:
    QByteArray nextLine() {
        if (!spinUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }))
            return {};
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    QProcess m_process;
    bool m_started = false;
};
