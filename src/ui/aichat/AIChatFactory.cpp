#include "ui/aichat/AIChatFactory.h"

#include "library/record/Message.h"
#include "state/VirevidState.h"

#include <QJSEngine>

AIChatFactory::AIChatFactory(TranscriptAIChatViewModel::Services services, QObject* parent)
    : QObject(parent), m_services(services) {}

TranscriptAIChatViewModel* AIChatFactory::makeAIChat(QUuid noteId, QObject* owner) {
    for (const std::shared_ptr<Message>& note : m_services.state.messages()) {
        if (note->id() != noteId)
            continue;
        auto* chat = new TranscriptAIChatViewModel(m_services, note, owner);
        // The host owns it; a view that asked for it must not collect it.
        QJSEngine::setObjectOwnership(chat, QJSEngine::CppOwnership);
        return chat;
    }
    return nullptr;
}
