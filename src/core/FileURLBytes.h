#pragma once

#include <QByteArray>

class QUrl;

// A local file's name is bytes, not text: a name that is no UTF-8 must
// still be found. These carry the bytes between file URLs and the system
// calls without going through a QString path. Any thread.

// The bytes a file URL names, its percent-encoding undone: a name that is
// no UTF-8 keeps its own bytes (QUrl::toLocalFile would turn them into
// U+FFFD). Empty for a URL that is not a local file.
QByteArray fileSystemPathOf(const QUrl& url);
// The file URL of those bytes, percent-encoded as they are.
QUrl fileURLFromFileSystemPath(const QByteArray& path);
