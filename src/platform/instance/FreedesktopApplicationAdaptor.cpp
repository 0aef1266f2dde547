#include "platform/instance/FreedesktopApplicationAdaptor.h"

#include "platform/instance/SingleInstance.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance) {}

void FreedesktopApplicationAdaptor::Activate(const QVariantMap&) {
    Q_EMIT m_instance->activateRequested();
}

void FreedesktopApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    QStringList paths;
    for (const QString& uri : uris) {
        QUrl url(uri, QUrl::StrictMode);
        // A file on another host is not a local file, whatever its scheme.
        if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"_s))
            continue;
        url.setHost(QString());
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(path);
    }
    // Opening nothing still brings the application forward, as Open does.
    if (paths.isEmpty())
        Q_EMIT m_instance->activateRequested();
    else
        Q_EMIT m_instance->openRequested(paths);
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&) {
    if (actionName == u"quit"_s)
        Q_EMIT m_instance->quitRequested();
}
