#include "platform/instance/FreedesktopApplicationAdaptor.h"

#include "platform/instance/OpenedFileURIs.h"
#include "platform/instance/SingleInstance.h"


using namespace Qt::Literals::StringLiterals;

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance) {}

void FreedesktopApplicationAdaptor::Activate(const QVariantMap&) {
    Q_EMIT m_instance->activateRequested();
}

void FreedesktopApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    // The URIs stay encoded: decoding them into a QString would lose the
    // bytes of a name that is no UTF-8.
    const QStringList files = normalizedLocalFileURIs(uris);
    // Opening nothing still brings the application forward, as Open does.
    if (files.isEmpty())
        Q_EMIT m_instance->activateRequested();
    else
        Q_EMIT m_instance->openRequested(files);
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&) {
    if (actionName == u"quit"_s)
        Q_EMIT m_instance->quitRequested();
    else
        Q_EMIT m_instance->actionRequested(actionName);
}
