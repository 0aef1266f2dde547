#include "state/import/MediaImportState.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageVideo.h"

MediaImportState::MediaImportState(VirevidState& state, VirevidStateServices& services)
    : m_state(state), m_services(services) {}

MediaImportState::~MediaImportState() = default;

bool MediaImportState::isVideoImportTaskActive(const Message& note) const {
    const std::shared_ptr<Message>& current = m_state.currentTranscribingMessage();
    const bool isCurrent = current && current->id() == note.id();
    return isVideoImportActive(note) && m_state.activeVideoImportIDs().contains(note.id()) && !isCurrent;
}
