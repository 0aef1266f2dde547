#pragma once

// Complete for the meta-object, which returns the type to QML.
#include "ui/llm/LLMModelsViewModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Makes the language model page's view model on each visit of the main
// window's AI destination; leaving the page drops it. The services outlive
// every page. GUI thread.
class LLMModelsPageFactory final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
public:
    explicit LLMModelsPageFactory(LLMModelsViewModel::Services services, QObject* parent = nullptr);

    // A new page owned by `owner`, the page's item, and gone with it.
    Q_INVOKABLE LLMModelsViewModel* makePage(QObject* owner);

private:
    LLMModelsViewModel::Services m_services;
};
