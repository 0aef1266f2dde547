#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Where an application update stands, as the sidebar's badge shows it.
// Changed only by the update driver, on the GUI thread. (Not final: QML
// derives from a default-constructible element type, even an uncreatable one.)
class UpdateBadgeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(Kind kind READ kind NOTIFY phaseChanged)
    Q_PROPERTY(QString version READ version NOTIFY phaseChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)
public:
    enum class Kind {
        // Nothing to show.
        idle,
        // Found and not downloaded; the phase has a version.
        available,
        // Being downloaded or checked; a progress (0…1) when the size is known.
        downloading,
        // Downloaded and waiting for the user's go-ahead; the phase has a version.
        ready,
    };
    Q_ENUM(Kind)

    struct Phase {
        Kind kind = Kind::idle;
        QString version;
        std::optional<double> progress;

        static Phase idle() { return {}; }
        static Phase available(const QString& version) { return {Kind::available, version, std::nullopt}; }
        static Phase downloading(std::optional<double> progress) { return {Kind::downloading, QString(), progress}; }
        static Phase ready(const QString& version) { return {Kind::ready, version, std::nullopt}; }

        bool operator==(const Phase&) const = default;
    };

    explicit UpdateBadgeModel(QObject* parent = nullptr);

    const Phase& phase() const { return m_phase; }
    void setPhase(const Phase& phase);

    Kind kind() const { return m_phase.kind; }
    QString version() const { return m_phase.version; }
    bool hasProgress() const { return m_phase.progress.has_value(); }
    double progress() const { return m_phase.progress.value_or(0.0); }

Q_SIGNALS:
    void phaseChanged();

private:
    Phase m_phase;
};
