#include "library/status/TitleFromFilename.h"

std::optional<QString> titleFromFilename(const std::optional<QString>& filename) {
    if (!filename)
        return std::nullopt;
    QStringView name(*filename);
    // A leading dot names a hidden file; it starts no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name = name.left(dot);
    const QString title = name.trimmed().toString();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}
