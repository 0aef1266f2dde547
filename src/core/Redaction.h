#pragma once

#include <QByteArray>
#include <QString>

// Forms of user content that log lines may carry.

// Keeps only the last component of a path: the home folder becomes "~" and
// every other component "…" ("~/…/…/index.json", "/…/x.bin").
QString redactedPath(const QString& path);
QString redactedPath(const QString& path, const QString& homePath);
// Every absolute or "~/" path inside a free text (an error description of a
// library) in its redactedPath form; a "/" inside a word ("and/or") stays.
QString redactedPathsInText(const QString& text);
QString redactedPathsInText(const QString& text, const QString& homePath);

// The number of user-perceived characters (grapheme clusters).
qsizetype userPerceivedCharacterCount(const QString& text);
// "chars=" and the number of user-perceived characters.
QString textLengthSummary(const QString& text);

// The first 8 hex digits of the SHA-256 of the bytes (of the UTF-8 of a text).
QString shortHash(const QByteArray& bytes);
QString shortHash(const QString& text);

// A text as a log line may name it when it can hold a window title or a
// person's name: "chars=" and its length, " hash=" and its short hash.
QString textLengthAndHash(const QString& text);
