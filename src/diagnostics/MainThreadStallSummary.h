#pragma once

#include "diagnostics/MainThreadStallRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// The stall block of the privacy-safe diagnostics report: a header, then one
// line per stored record followed by its frames, or "none recorded".
// `launchID` tells this run's records (still ongoing) from those of runs
// that ended during their stall.
QStringList stallSummaryLines(const QList<MainThreadStallRecord>& records, const QUuid& launchID,
                              const QString& monitorState);
