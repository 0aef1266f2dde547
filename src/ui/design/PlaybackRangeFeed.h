#pragma once

#include "text/CharacterRange.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A playing range that moves several times a second, handed from one C++
// object to another through QML as one object bound once: a {start, end}
// value read by a binding becomes a new object on the QML heap at every move,
// and the collector then runs in the middle of a playback tick. An empty
// range plays nothing. GUI thread.
class PlaybackRangeFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by what plays")
public:
    using QObject::QObject;

    CharacterRange range() const { return m_range; }
    // Tells the change only when there is one.
    void setRange(CharacterRange range) {
        if (range == m_range)
            return;
        m_range = range;
        Q_EMIT rangeChanged();
    }

Q_SIGNALS:
    void rangeChanged();

private:
    CharacterRange m_range;
};
