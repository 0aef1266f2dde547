#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The level row's rules for its view: which symbol it shows, how far its
// meter fills and what the screen reader says of it. Stateless, so one
// instance serves every window. GUI thread.
class MeetingCaptureStatusRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double meterHeight READ meterHeight CONSTANT)

public:
    explicit MeetingCaptureStatusRules(QObject* parent = nullptr);

    double meterHeight() const;

    Q_INVOKABLE QString shownSymbol(const QString& icon, bool unavailable) const;
    Q_INVOKABLE double fillWidth(double level, bool unavailable, double meterWidth) const;
    Q_INVOKABLE QString accessibilityValue(double level, bool unavailable,
                                           const QString& unavailableDescription) const;
};
