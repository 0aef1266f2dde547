#pragma once

#include <QObject>
#include <QVariant>

// The process-wide "model selection changed" notification: the model manager
// posts the chosen VirevidModel (as a QVariant) and the app-wide state observes
// it once its deferred start-up has registered. GUI thread only.
class ModelSelectionNotifier final : public QObject {
    Q_OBJECT
public:
    static ModelSelectionNotifier& shared();

    void post(const QVariant& object) { Q_EMIT modelSelectionChanged(object); }

Q_SIGNALS:
    void modelSelectionChanged(const QVariant& object);

private:
    ModelSelectionNotifier() = default;
};
