#pragma once

#include "ui/view/QuickViewHarness.h"

#include <QUrl>

// The design kit's gallery in a window of its own, with the appearance the
// application would install.
class GalleryHarness : public QuickViewHarness {
public:
    explicit GalleryHarness(const QString& file = QStringLiteral(MURMUR_SOURCE_DIR "/tests/ui/view/gallery/DesignGallery.qml")) {
        load(QUrl::fromLocalFile(file));
    }
};
