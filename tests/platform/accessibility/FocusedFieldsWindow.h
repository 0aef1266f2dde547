#pragma once

#include "platform/accessibility/FocusedElements.h"
#include "support/HangBound.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSizeF>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>

// The windows of text fields that the focused-element tests read, with
// the paths their CMake file gives: FOCUSED_FIELDS_CHILD_PATH and
// FOCUSED_FIELDS_GTK_PATH.

// A toolkit's window of two text fields, "first" and "second", in a
// program of its own, as any accessible application on the desktop.
struct Toolkit {
    const char* name;
    QStringList command;
    // Whether its bridge serves accessible ids: Qt 6.4's serves none.
    bool servesIdentifiers;
};

inline void PrintTo(const Toolkit& toolkit, std::ostream* out) {
    *out << toolkit.name;
}

inline const Toolkit kQt{"Qt", {QStringLiteral(FOCUSED_FIELDS_CHILD_PATH)}, false};
// Its bridge finds the focused object itself (the collection interface).
inline const Toolkit kGtk{"GTK", {QStringLiteral("/usr/bin/python3"), QStringLiteral(FOCUSED_FIELDS_GTK_PATH)}, true};

class FieldsWindow {
public:
    FieldsWindow(const Toolkit& toolkit, QProcessEnvironment environment) {
        // Qt's bridge runs only while an assistive technology asks for it.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(toolkit.command.first(), toolkit.command.mid(1));
        if (!m_process.waitForStarted(kHangBoundMs) || !waitForLine(QStringLiteral("ready")))
            throw std::runtime_error("the window of text fields did not come up");
    }
    ~FieldsWindow() {
        resume();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kHangBoundMs))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    qint32 processID() const { return static_cast<qint32>(m_process.processId()); }

    // The field's text as the window last reported it.
    QString text(const QString& field) {
        readLines();
        return m_texts.value(field);
    }
    // Waits until the field reports `expected`; false when it never does.
    bool waitForText(const QString& field, const QString& expected) {
        return waitFor([&] { return m_texts.value(field) == expected; });
    }

    void focus(const QString& field) {
        send(QStringLiteral("focus ") + field);
        ASSERT_TRUE(waitForLine(QStringLiteral("focused ") + field));
    }

    // The field's rectangle in screen coordinates, as the window places it.
    std::pair<QPointF, QSizeF> geometry(const QString& field) {
        send(QStringLiteral("where ") + field);
        const QString prefix = field + QStringLiteral(" at ");
        const auto answer = [&] {
            const auto found = std::find_if(m_lines.cbegin(), m_lines.cend(),
                                            [&](const QString& l) { return l.startsWith(prefix); });
            return found == m_lines.cend() ? QString() : *found;
        };
        EXPECT_TRUE(waitFor([&] { return !answer().isEmpty(); }));
        const QString line = answer();
        m_lines.removeAll(line);
        const QStringList numbers = line.mid(prefix.size()).split(u' ');
        if (numbers.size() != 4)
            return {};
        return {QPointF(numbers[0].toInt(), numbers[1].toInt()), QSizeF(numbers[2].toInt(), numbers[3].toInt())};
    }

    // A stopped program answers no call until it is resumed.
    void stop() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); }

private:
    void send(const QString& line) { m_process.write((line + u'\n').toUtf8()); }

    // Takes the line once it came.
    bool waitForLine(const QString& line) {
        const bool came = waitFor([&] { return m_lines.contains(line); });
        m_lines.removeOne(line);
        return came;
    }

    // Text reports are kept apart as each field's latest text.
    void readLines() {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("text ")) {
                const QList<QByteArray> parts = line.split(' ');
                m_texts.insert(QString::fromUtf8(parts.value(1)), QString::fromUtf8(QByteArray::fromHex(parts.value(2))));
            } else {
                m_lines.append(QString::fromUtf8(line));
            }
        }
    }

    template <typename Done>
    bool waitFor(Done done) {
        return spinUntil([&] {
            readLines();
            return done();
        });
    }

    QProcess m_process;
    QStringList m_lines;
    QHash<QString, QString> m_texts;
};

// An application registers with the accessibility bus on its own time after
// its window is up; until then it has no focused element to find. After a
// focus move the toolkit may still show the old field or none for a moment,
// after the field itself has said it has the focus: `wanted` tells the
// element waited for.
inline std::optional<FocusedElement> waitForFocusedElement(
    FocusedElements& elements, qint32 processID,
    const std::function<bool(const FocusedElement&)>& wanted = [](const FocusedElement&) { return true; }) {
    std::optional<FocusedElement> element;
    QDeadlineTimer deadline(kHangBound);
    while (!(element && wanted(*element)) && !deadline.hasExpired()) {
        element = runTask(elements.focusedElement(processID));
        if (!element || !wanted(*element))
            waitForEvents(std::chrono::milliseconds(5));
    }
    return element;
}
