#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The parent of a process as /proc tells it, for tracing a recording helper
// to its application. None for pid 1 or less, an unreadable entry, and a
// parent below 2 or equal to the process itself. Any thread.
std::optional<qint32> procParentProcessID(qint32 pid);

// The parent field of a /proc/<pid>/stat line. The process name stands
// between the first "(" and the LAST ")" and may itself hold ")" and digits,
// so the fields are read only after that last ")": a process cannot forge
// its parent by its name. Same answers as procParentProcessID.
std::optional<qint32> parentProcessIDFromStat(QByteArrayView stat, qint32 pid);

// A field of a /proc/<pid>/stat line after the name, read the same way:
// index 0 is the state, 1 the parent, 19 the start time in clock ticks (the
// kernel's field numbers less 3). Fields are separated by single spaces, so
// an empty field reads as empty. None when the line has no such field.
std::optional<QByteArrayView> procStatFieldAfterName(QByteArrayView stat, int index);

// The stat line of a process, read through a bounded buffer (the file
// reports a size of 0); empty when it cannot be read. Any thread.
QByteArray procStatLine(qint32 pid);
