#pragma once

#include "import/ExternalImports.h"

#include <QPointer>

class VirevidState;

// The program's imports of files handed over from outside. It is made with
// the services, before the state exists: until the state is attached, and
// after it has gone, a request is logged and dropped, as the null one does.
// GUI thread.
class StateExternalImports final : public ExternalImports {
public:
    void attach(VirevidState* state) { m_state = state; }

    // Every road from outside waits for the model and imports as one batch.
    void importFiles(const QList<QUrl>& urls, ExternalImportEntry entry) override;

private:
    QPointer<VirevidState> m_state;
};
