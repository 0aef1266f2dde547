#pragma once

#include "models/VirevidModel.h"

#include <QString>

#include <optional>

class FileOps;

// What a model that would not load looks like on disk: whether its head
// (and, for a large file, its tail) can be read and whether it begins with
// the ggml magic. Reads at most two blocks, whatever the file's size.
struct VirevidModelFileProbe {
    struct Read {
        enum class Kind {
            openFailed,
            // fstat or pread failed.
            readFailed,
            ok,
            // Empty, or fewer bytes came back than were asked for.
            shortRead,
        };
        Kind kind = Kind::ok;
        // The failing call's errno (Linux numbering); 0 unless a call failed.
        int errorNumber = 0;

        bool operator==(const Read&) const = default;
        // "ok", "short", "open_errno_<n>", "read_errno_<n>".
        QString text() const;
    };

    Read read;
    // None when fewer than four bytes were read.
    std::optional<bool> magicOK;

    bool operator==(const VirevidModelFileProbe&) const = default;

    // Never fails; the model loader passes 4096 bytes.
    static VirevidModelFileProbe run(FileOps& files, const QString& path, qint64 byteCount);
    // "read=<text> magic=ok|bad|unknown".
    QString summary() const;
};

// Whether the weight file at `path` (links followed) is a regular file of
// exactly the size the catalogue lists for its name. A name that is not one
// of our model files has nothing to compare with and counts as complete.
bool isVirevidModelFileComplete(FileOps& files, VirevidModel model, const QString& path);
