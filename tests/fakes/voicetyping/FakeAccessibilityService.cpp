/*
 * Types a text cluster by cluster through the poster and answers false as soon as the target is no
 * longer in front or a post fails.
 */
#include "fakes/voicetyping/FakeAccessibilityService.h"

#include "core/GraphemeClusters.h"

QCoro::Task<bool> FakeAccessibilityService::typeText(QString text, qint32 targetProcessID,
                                                     std::function<void()> onFirstKeystroke) {
    // Recorded before the permission check, so a refused text is listed too.
    typedTexts.append(text);
    if (!granted)
        co_return false;
    bool first = true;
    for (const QStringView character : graphemeClusters(text)) {
        if (frontmost && !frontmost(targetProcessID))
            co_return false;
        if (m_poster && !m_poster->postCharacter(character.toString()))
            co_return false;
        // Runs after the first successful post; an empty text never gets here.
        if (first && onFirstKeystroke)
            onFirstKeystroke();
        first = false;
    }
    co_return true;
}
