#pragma once

#include "models/parakeet/ParakeetModelManifest.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The description of one build of the speaker model: the archive it comes
// in and the files it installs, with their sizes and digests. A value, so
// that tests describe archives of their own; the program's build is
// `current()`.
struct Nemotron3ModelSpec {
    // The installed files' paths, relative to the model folder, in the
    // order the build lists them.
    static const std::vector<QString>& entryPaths();
    static constexpr QStringView kArchiveName = u"DiarizerNemotron3-c128w8a8-20261102.zip";

    // Names the build in logs and in the verified marker.
    QString archiveName;
    QUrl archiveURL;
    // 64 lower-case hexadecimal characters.
    QString archiveSHA256;
    qint64 archiveByteCount = 0;
    std::vector<ParakeetModelManifest::Entry> entries;

    bool operator==(const Nemotron3ModelSpec&) const = default;

    // The build the program ships with. None: no sizes or digests of the
    // model files have been published, and an archive that cannot be
    // checked is never fetched, so the program pins no build.
    static std::optional<Nemotron3ModelSpec> current();

    // SHA-256 (lower-case hex) of the lines "path\tsize\tsha256\n" of the
    // entries sorted by path, concatenated: a marker written for one file
    // set is worthless for any other, even under the same archive name.
    QString manifestIdentity() const;
};
