// The app-wide state's deletion of one note from its card: into the Recycle
// Bin, with the note's playback stopped first so that the player never holds
// a note the list no longer shows. GUI thread only.
#include "state/library/LibraryState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateMessageCommit.h"

#include "library/LibraryLifecycle.h"
#include "library/record/Message.h"
#include "state/VirevidStateServices.h"
#include "state/recording/RecordingState.h"

#include <QCoro/QCoroTask>

QCoro::Task<bool> LibraryState::deleteMessage(std::shared_ptr<Message> note) {
    if (!note)
        co_return false;
    // The list's own object for the id: the card may hold a note object the
    // library has since replaced.
    const std::shared_ptr<Message> listed = liveMessageWithID(m_state.messages(), note->id());
    if (!listed)
        co_return false;
    if (m_state.currentlyPlayingMessageID() == listed->id())
        m_state.recording().stopPlayback();
    QCoro::Task<bool> moving = m_services.library.moveToRecycleBinAwaited({listed});
    co_return co_await std::move(moving);
}
