#pragma once

#include <QHashFunctions>
#include <QString>

// A media file of the library together with the media root that directly
// contains it, both with symbolic links resolved and the path standardised.
struct OwnedMediaFile {
    QString url;
    QString rootURL;
    bool operator==(const OwnedMediaFile&) const = default;
};

inline size_t qHash(const OwnedMediaFile& file, size_t seed = 0) {
    return qHashMulti(seed, file.url, file.rootURL);
}
