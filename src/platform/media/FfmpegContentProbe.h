#pragma once

#include <QByteArray>

// Whether the first bytes of the file at `path` are of a container format
// that FFmpeg knows by its content alone (not by the file's name): so a file
// that then fails to open is a damaged one of that format, not one of a
// format this system cannot read. False when the file cannot be read.
bool ffmpegRecognisesContainer(const QByteArray& path);
