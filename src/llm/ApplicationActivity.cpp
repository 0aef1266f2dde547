#include "llm/ApplicationActivity.h"

#include <QGuiApplication>

QGuiApplicationActivity::QGuiApplicationActivity(QObject* parent) : ApplicationActivity(parent) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        // Qt may pass through several inactive states in a row; only leaving
        // the active one is a resignation.
        const bool resigned = m_active && !active;
        m_active = active;
        if (resigned)
            Q_EMIT applicationDidResignActive();
    });
}
