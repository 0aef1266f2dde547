#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// One sink for every log line of the process: "[Tag] message" on standard
// output (standard error in a process whose standard output is an answer
// for another program), one write per line, safe from any thread. Observers
// (tests, the support log later) see every line after it was written.
void logLine(QStringView tag, QStringView message);
// Lines that begin with a type name and a colon, or carry no tag at all.
void logLine(QStringView message);

// A flag as log lines spell it: "true" or "false".
inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

class LogSink {
public:
    using Observer = std::function<void(const QString& line)>;
    static int addObserver(Observer observer);
    static void removeObserver(int token);
    // Qt's own messages (qWarning from QML, plugin loading) go to the same sink.
    static void routeQtMessages();
    // From now on every line goes to standard error: standard output is left
    // to the one answer a child process gives its parent.
    static void writeToStandardError();
    // Makes sure everything written so far has reached the file descriptor;
    // called before an immediate exit.
    static void flush();
};
