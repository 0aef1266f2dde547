#pragma once

#include <QObject>

// The desktop's light or dark appearance. Windows that follow the system take
// their look from here; each asks when it draws, nothing caches the answer.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopAppearance() override = default;

    virtual bool prefersDark() const = 0;

Q_SIGNALS:
    // Only when prefersDark() changed.
    void appearanceChanged();
};
