#pragma once

#include <QString>
#include <QStringView>

class TemporaryFolders;

// Where recordings and the recorders' scratch files go: a folder of the
// user's private temporary folder (mode 0700), never the shared /tmp, where
// another user could read the audio or plant a link in its place.
inline constexpr auto kRecordingTemporaryFolderName = u"Murmurscribe-Recordings";

// A fresh path "<prefix><UUID>.wav" in that folder; throws
// TemporaryFolderError when the folder is missing or not private.
QString recordingTemporaryFilePath(TemporaryFolders& folders, QStringView prefix);
