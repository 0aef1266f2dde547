#pragma once

#include "platform/update/Updater.h"

#include <QString>
#include <QUrl>

class ModelInstallQueries;
class SettingsStore;

// The feed's address for every check: "/appcast.xml" on the maker's host
// with the anonymous device identifier t and the two usage flags m (a
// language model is selected) and s (the speech backend).
class SparkleDelegate final : public UpdaterDelegate {
public:
    // An empty `feedHost` is a build without an update server.
    SparkleDelegate(SettingsStore& settings, const ModelInstallQueries& models, QUrl feedHost);

    bool hasFeed() const override { return !m_feedHost.isEmpty(); }
    QUrl feedURLForUpdater(const Updater& updater) override;

    // The identifier goes out only while automatic update checks are on;
    // otherwise t is left out and no identifier is made.
    QUrl buildFeedURL(bool includeDeviceIdentifier);

private:
    QString deviceIdentifier();
    QString backendFlag() const;

    SettingsStore& m_settings;
    const ModelInstallQueries& m_models;
    QUrl m_feedHost;
};
