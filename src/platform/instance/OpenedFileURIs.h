#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Files travel between launches as file URIs, never as paths in a QString: a
// name that is no UTF-8 would turn into U+FFFD on the way and name another
// file (or none). A URI keeps every byte percent-encoded.

// The file URI of an absolute path's bytes: everything but the unreserved
// characters and the separators percent-encoded, no host.
QString fileURIFromPathBytes(const QByteArray& absolutePath);

// The URI in the one form a primary accepts: scheme "file", no host but
// "localhost" (which is dropped), an absolute path without NUL, "." and ".."
// resolved, no query or fragment. None for anything else: a file on another
// host is not a local file, whatever its scheme.
std::optional<QString> normalizedLocalFileURI(const QString& uri);
// Each URI normalised, in order; the refused ones left out.
QStringList normalizedLocalFileURIs(const QStringList& uris);

// The path bytes a file URI names (its percent-encoding undone); empty for a
// URI that normalizedLocalFileURI refuses.
QByteArray pathBytesOfFileURI(const QString& uri);
