/*
 * Stores the badge's phase and announces it only when it differs.
 */
#include "ui/update/UpdateBadgeModel.h"

UpdateBadgeModel::UpdateBadgeModel(QObject* parent) : QObject(parent) {}

void UpdateBadgeModel::setPhase(const Phase& phase) {
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}
