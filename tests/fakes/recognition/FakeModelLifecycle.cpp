/*
 * Logs the model by its file stem and finishes without suspending.
 */
#include "fakes/recognition/FakeModelLifecycle.h"

QCoro::Task<> FakeModelLifecycle::changeModel(VirevidModel model) {
    m_log.note(QStringLiteral("models.changeModel(%1)").arg(virevidModelFileStem(model)));
    co_return;
}
