#include "core/GraphemeClusters.h"

#include <QTextBoundaryFinder>

QList<qsizetype> graphemeClusterBoundaries(QStringView text) {
    QList<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype position = 0;
    while ((position = finder.toNextBoundary()) > 0)
        boundaries.append(position);
    return boundaries;
}

QList<QStringView> graphemeClusters(QStringView text) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    QList<QStringView> clusters;
    clusters.reserve(boundaries.size() - 1);
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        clusters.append(text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return clusters;
}
