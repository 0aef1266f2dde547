#include "ui/llm/LLMModelsPageFactory.h"

#include <QQmlEngine>

LLMModelsPageFactory::LLMModelsPageFactory(LLMModelsViewModel::Services services, QObject* parent)
    : QObject(parent), m_services(services) {}

LLMModelsViewModel* LLMModelsPageFactory::makePage(QObject* owner) {
    auto* page = new LLMModelsViewModel(m_services, owner);
    // Returned to QML, an object would be the garbage collector's; the page
    // item that owns it decides when it goes.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}
