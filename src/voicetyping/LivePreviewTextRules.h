#pragma once

#include <QString>
#include <QStringView>

// The text rules of the live preview. Characters are user-perceived
// characters. Pure; any thread.

// The end of a long text, at most `limit` characters, beginning just after
// the first blank or line feed when one lies within the first quarter of the
// kept part.
QString clipLiveTextTail(QStringView text, qsizetype limit);
// Without trailing "…", each removal followed by trimming blanks and tabs
// from both ends.
QString stripTrailingEllipsis(QStringView text);
// The text a preview result shows: trimmed, without leading dots, on one
// line; empty for a result without any letter, mark or digit, for the
// "No speech detected" placeholder and for error texts.
QString sanitizePreviewText(QStringView text);
// The meeting preview's one-line form of a result: the board's
// cleanPreviewText.
QString joinPreviewLines(QStringView text);
