#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

// The element that has the keyboard focus inside an application, as the
// accessibility bus shows it.
struct FocusedElement {
    // Identity: two reads name the same element when both are equal.
    QString busName;
    QString path;
    std::optional<QString> role;
    std::optional<QString> subrole; // never set on this platform
    std::optional<QString> identifier;
    // Screen coordinates.
    std::optional<QPointF> position;
    std::optional<QSizeF> size;

    bool isSameElement(const FocusedElement& other) const {
        return busName == other.busName && path == other.path;
    }
    bool operator==(const FocusedElement&) const = default;
};

// Asks applications for their focused element. Each question is bounded in
// time and runs off the GUI thread; an application that is silent, or
// exposes nothing, has none. The task resumes on the caller's thread.
class FocusedElements {
public:
    virtual ~FocusedElements() = default;
    virtual QCoro::Task<std::optional<FocusedElement>> focusedElement(qint32 processID) = 0;
};
