#pragma once

#include "ui/update/UpdateBadgeModel.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class UpdateBadgeActions;

// The sidebar's update badge over the shared phase: its tooltip and
// screen-reader texts, the download ring's arc, and the click handed to the
// update driver.
class SidebarUpdateBadgeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(UpdateBadgeModel* model READ model CONSTANT)
    // The phase as QML reads it; idle is none of the three.
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY phaseChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY phaseChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY phaseChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY phaseChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY phaseChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY phaseChanged)
    Q_PROPERTY(double arcFraction READ arcFraction NOTIFY phaseChanged)
    Q_PROPERTY(QString badgeText READ badgeText CONSTANT)
public:
    // The quarter arc that turns while the size is unknown.
    static constexpr double kIndeterminateArc = 0.25;
    // The least arc of a known progress, so that 0 % still shows.
    static constexpr double kMinimumArc = 0.02;

    SidebarUpdateBadgeViewModel(UpdateBadgeModel& model, UpdateBadgeActions& actions, QObject* parent = nullptr);

    UpdateBadgeModel* model() const { return &m_model; }
    bool isAvailable() const { return m_model.kind() == UpdateBadgeModel::Kind::available; }
    bool isDownloading() const { return m_model.kind() == UpdateBadgeModel::Kind::downloading; }
    bool isReady() const { return m_model.kind() == UpdateBadgeModel::Kind::ready; }
    bool hasProgress() const { return m_model.hasProgress(); }
    QString tooltip() const;
    QString accessibleValue() const { return progressText(m_model.phase().progress, QLocale()); }
    double arcFraction() const { return arcFractionFor(m_model.phase().progress); }
    QString badgeText() const;

    // The share of the circle the ring draws.
    static double arcFractionFor(std::optional<double> progress);
    // The progress as a whole percentage in the locale; empty without one.
    static QString progressText(std::optional<double> progress, const QLocale& locale);

    // Available: start the download; ready: ask, then install. Otherwise
    // the badge has no button and nothing happens.
    Q_INVOKABLE void activate();

Q_SIGNALS:
    void phaseChanged();

private:
    UpdateBadgeModel& m_model;
    UpdateBadgeActions& m_actions;
};
