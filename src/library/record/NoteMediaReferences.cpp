/*
 * Supplies the standard resolvers that turn a note's stored audio and video references into URLs,
 * and the path such a URL names.
 */
#include "library/record/NoteMediaReferences.h"

#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/video/OriginalVideoAccess.h"

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QUrl> urlFromStoredText(const std::optional<QString>& stored) {
    if (!stored)
        return std::nullopt;
    if (stored->startsWith(u"file://"_s)) {
        const QUrl url(*stored, QUrl::StrictMode);
        if (url.isValid())
            return url;
        return QUrl::fromLocalFile(QString(*stored).remove(u"file://"_s));
    }
    return QUrl::fromLocalFile(*stored);
}

} // namespace

NoteMediaReferences NoteMediaReferences::standard() {
    return {
        [](const Message& message) { return ::audioFileURL(message); },
        [](const Message& message) -> std::optional<QUrl> {
            // The access object's answer is final, even when it is none.
            if (const OriginalVideoAccess* access = message.originalVideoAccess())
                return access->originalVideoURL();
            return urlFromStoredText(message.originalVideoURLString());
        },
    };
}

QString mediaPathOf(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}
