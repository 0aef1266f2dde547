#pragma once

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
