#pragma once

#include <QString>

#include <functional>

class FileOps;
class TemporaryFolders;

// A symbolic link to a model file in a folder of its own, so that the
// library, which looks for a Core ML encoder beside the path it is given,
// finds none and loads the model's own encoder. The folder is made fresh
// (mode 0700, never an existing one) inside the user's private temporary
// folder and is named "Murmurscribe-ggml-encoder-" + an upper-case UUID.
struct GGMLEncoderLoadPath {
    QString linkPath;
    // Removes the folder and the link; ignores every failure. Idempotent.
    std::function<void()> cleanUp;
};

// Throws TemporaryFolderError, or PosixError for the folder or the link;
// nothing is left behind when it throws.
GGMLEncoderLoadPath prepareGGMLEncoderLoadPath(FileOps& files, TemporaryFolders& temporaryFolders,
                                               const QString& modelPath);
