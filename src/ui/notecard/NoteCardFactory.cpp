/*
 * Builds card view models from one set of shared services. The note id is resolved to a row of the
 * note list, and the card gets that row's note, its observed state and callbacks with the id bound
 * in. Cards are freed through their owner or by a deferred delete.
 */
#include "ui/notecard/NoteCardFactory.h"

#include "ui/mainwindow/HomeMessageListModel.h"
#include "ui/notecard/NoteCardViewModel.h"

#include <QQmlEngine>
#include <QUuid>

NoteCardFactory::NoteCardFactory(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

NoteCardViewModel* NoteCardFactory::makeCard(const QString& noteId, const QString& highlightText, QObject* owner) {
    const QUuid id(noteId);
    const int row = m_services.notes.rowOf(id);
    if (id.isNull() || row < 0)
        return nullptr;
    // Copied so that the callbacks hold the function itself and do not reach back into the factory
    // when a card calls them.
    std::function<void(const QString&, bool)> showDetail = m_services.showDetail;
    NoteCardViewModel::Services services{m_services.state,
                                         m_services.timers,
                                         m_services.dialogs,
                                         m_services.settings,
                                         m_services.audioMetadata,
                                         [showDetail, noteId] {
                                             if (showDetail)
                                                 showDetail(noteId, false);
                                         },
                                         std::function<void()>(),
                                         m_services.pasteboard,
                                         m_services.announcer};
    auto showSpeakers = [showDetail, noteId] {
        if (showDetail)
            showDetail(noteId, true);
    };
    services.onShowSpeakers = showSpeakers;
    // Without speaker identification onIdentifySpeakers stays an empty function, while
    // onShowSpeakers is set either way.
    if (m_services.identifiesSpeakers)
        services.onIdentifySpeakers = showSpeakers;
    auto* card = new NoteCardViewModel(std::move(services), m_services.notes.noteAt(row),
                                       m_services.notes.observedAt(row), highlightText, owner);
    // Keeps QML's garbage collector from claiming the returned object, whatever owner was passed.
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    return card;
}

void NoteCardFactory::releaseCard(NoteCardViewModel* card) {
    if (card)
        card->deleteLater();
}
