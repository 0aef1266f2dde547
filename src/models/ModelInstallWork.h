#pragma once

#include <QString>

#include <optional>
#include <vector>

class FileOps;

// The lower-case hexadecimal SHA-256 of the file's bytes, read in pieces of
// 1 MiB so that memory stays flat for archives of gigabytes. Blocking: the
// manager runs it on the thread pool. Throws PosixError for a failed open,
// read or close.
QString fileSHA256Hex(FileOps& files, const QString& path);
// The same, or none when the file cannot be read.
std::optional<QString> sha256HexOfFile(FileOps& files, const QString& path);
