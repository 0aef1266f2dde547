#pragma once

#include "ui/aichat/TranscriptAIChatViewModel.h"

#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// Makes the chat panel's view model for a note's page, over the services the
// composition root gives it once for the process. GUI thread.
class AIChatFactory final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    explicit AIChatFactory(TranscriptAIChatViewModel::Services services, QObject* parent = nullptr);

    // A fresh panel state for the note, owned by `owner` (the host that shows
    // it); null when the library holds no such note.
    Q_INVOKABLE TranscriptAIChatViewModel* makeAIChat(QUuid noteId, QObject* owner);

private:
    TranscriptAIChatViewModel::Services m_services;
};
