#include "ui/detail/DetailedTranscriptionViewModel.h"

#include "export/TranscriptExportFormat.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/record/NoteMediaReferences.h"
#include "library/status/FileExistenceCache.h"
#include "speakers/DiarizationActivity.h"
#include "state/VirevidState.h"
#include "ui/detail/DetailExportActions.h"
#include "ui/detail/DetailMenuTexts.h"
#include "ui/detail/DetailPageRules.h"
#include "ui/detail/DetailPageTexts.h"
#include "ui/detail/DetailParagraphs.h"
#include "ui/detail/DetailSpeakers.h"
#include "ui/notecard/NoteCardMenus.h"
#include "ui/speakerview/SpeakerCountMenuItems.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;
using namespace DetailMenuTexts;

// The page's more-actions menu, rebuilt from the note and the page each time
// it opens; nothing is cached.

namespace {

using Entry = NoteCardMenuEntry;
using Page = DetailedTranscriptionViewModel;

// An entry's action runs only while its page lives.
template <typename Action>
std::function<void()> onPage(Page& page, Action action) {
    return [page = QPointer<Page>(&page), action] {
        if (page)
            std::invoke(action, *page);
    };
}

Entry pageAction(Page& page, QString id, const QString& name, QString symbol, std::function<void(Page&)> action) {
    Entry entry;
    entry.id = std::move(id);
    entry.name = name;
    entry.symbol = std::move(symbol);
    entry.perform = onPage(page, std::move(action));
    return entry;
}

Entry submenu(QString id, const QString& name, QString symbol, QList<Entry> children) {
    Entry entry;
    entry.kind = Entry::Kind::submenu;
    entry.id = std::move(id);
    entry.name = name;
    entry.symbol = std::move(symbol);
    entry.children = std::move(children);
    return entry;
}

bool audioFileIsThere(const Message& note) {
    const std::optional<QUrl> url = audioFileURL(note);
    return url && cachedFileExists(mediaPathOf(*url));
}

bool diarizationRunsFor(const VirevidState& state, const Message& note) {
    const DiarizationActivity* activity = state.diarizationActivity;
    return activity && activity->activeMessageID() == note.id();
}

Entry exportAsMenu(Page& page, bool enabled) {
    const auto format = [&page](QString id, const QString& name, TranscriptExportFormat exported) {
        return pageAction(page, std::move(id), name, QString(),
                          [exported](Page& p) { p.exports().exportTranscript(exported); });
    };
    QList<Entry> formats{
        format(u"export-text"_s, kExportFormatText.text(), TranscriptExportFormat::text),
        format(u"export-markdown"_s, kExportFormatMarkdown.text(), TranscriptExportFormat::markdown),
        format(u"export-word"_s, u"DOCX"_s, TranscriptExportFormat::word),
        Entry::divider(u"divider-export-subtitles"_s),
        pageAction(page, u"export-srt"_s, kExportSRT.text(), QString(), [](Page& p) { p.exports().exportSRT(); }),
        pageAction(page, u"export-vtt"_s, kExportVTT.text(), QString(), [](Page& p) { p.exports().exportWebVTT(); }),
    };
    Entry menu = submenu(u"export-as"_s, kExportAs.text(), u"square.and.arrow.up"_s, std::move(formats));
    menu.enabled = enabled;
    return menu;
}

// The speaker view's count choice, each a re-run.
QList<Entry> speakerCountEntries(Page& page, bool isMeeting) {
    QList<Entry> entries;
    for (const SpeakerCountMenuItem& item : speakerCountMenuItems(isMeeting)) {
        if (item.isDivider) {
            entries.append(Entry::divider(item.id));
            continue;
        }
        entries.append(pageAction(page, item.id, item.title, QString(), [count = item.count](Page& p) {
            p.speakers().startSpeakerIdentification(count, true);
        }));
    }
    return entries;
}

Entry fontSizeMenu(Page& page) {
    QList<Entry> options;
    for (const FontSizeOption option : kFontSizeOptions) {
        Entry entry = pageAction(page, u"font-"_s + fontSizeOptionRawText(option), fontSizeOptionLabel(option),
                                 QString(), [option](Page& p) { p.setFontSizeOption(option); });
        entry.checkable = true;
        entry.checked = option == page.fontSizeOption();
        options.append(std::move(entry));
    }
    return submenu(u"font-size"_s, kFontSize.text(), u"textformat.size"_s, std::move(options));
}

} // namespace

bool DetailedTranscriptionViewModel::speakerRerunEnabled() const {
    return m_speakers->canIdentifySpeakers() && !diarizationRunsFor(m_services.state, *m_note) &&
           !m_isRenamingSpeaker && !m_paragraphs->isEditingParagraph() && !m_isBulkEditMode;
}

QList<NoteCardMenuEntry> DetailedTranscriptionViewModel::moreActionsEntries() {
    Page& page = *this;
    const Message& note = *m_note;
    const VirevidState& state = m_services.state;
    const bool copyable = hasCopyableTranscript(note);
    const bool speakerTranscript = ::hasSpeakerTranscript(note);
    const bool video = ::isVideoSource(note);
    QList<Entry> entries;

    if (!video || (m_showSpeakerView && speakerTranscript)) {
        entries.append(pageAction(page, u"edit"_s, (m_isBulkEditMode ? kExitEdit : kEdit).text(),
                                  m_isBulkEditMode ? u"checkmark"_s : u"pencil"_s,
                                  [](Page& p) { p.toggleBulkEditMode(); }));
        entries.append(Entry::divider(u"divider-edit"_s));
    }

    Entry copy = pageAction(page, u"copy-transcript"_s, kCopyTranscript.text(), u"doc.on.doc"_s,
                            [](Page& p) { p.copyTranscript(); });
    copy.enabled = copyable;
    entries.append(std::move(copy));
    const std::optional<QString>& timed = note.timestampedText();
    Entry copyTimed = pageAction(page, u"copy-timestamped"_s, kCopyTimestampedTranscript.text(), u"clock"_s,
                                 [](Page& p) { p.copyTimestampedTranscript(); });
    copyTimed.enabled = copyable && timed && !timed->isEmpty();
    entries.append(std::move(copyTimed));
    if (speakerTranscript) {
        entries.append(pageAction(page, u"copy-speakers"_s, kCopyWithSpeakers.text(), u"person.2.badge.plus"_s,
                                  [](Page& p) { p.copyTranscriptWithSpeakers(); }));
        entries.append(submenu(
            u"copy-conversation"_s, kCopyAsConversation.text(), u"text.bubble"_s,
            {pageAction(page, u"copy-conversation-times"_s, kConversationWithTimes.text(), QString(),
                        [](Page& p) { p.copyAsConversation(true); }),
             pageAction(page, u"copy-conversation-plain"_s, kConversationWithoutTimes.text(), QString(),
                        [](Page& p) { p.copyAsConversation(false); })}));
    }
    if (note.translatedText())
        entries.append(pageAction(page, u"copy-translation"_s, DetailPageTexts::kCopyTranslation.text(),
                                  u"doc.on.doc.fill"_s, [](Page& p) { p.copyTranslationText(); }));
    if (m_services.translationAvailable) {
        std::optional<Entry> translate = translateMenuEntry(
            state, note, copyable, onPage(page, [](Page& p) { p.requestTranslation(); }),
            [self = QPointer<Page>(this)](const QString& code) {
                if (self)
                    self->translateTo(code);
            });
        if (translate)
            entries.append(std::move(*translate));
    }
    entries.append(Entry::divider(u"divider-speakers"_s));

    // Without a speaker view on this page the speaker entries show, disabled,
    // and say why.
    const bool speakerView = m_speakers->hasSpeakerView();
    Entry speakers =
        pageAction(page, u"speakers"_s, speakerLabelTitle(), u"person.2"_s, [](Page& p) { p.speakerLabelAction(); });
    speakers.enabled = speakerButtonEnabled();
    if (!m_speakers->canIdentifySpeakers() ||
        (!speakerView && speakerLabelCapability().kind == SpeakerLabelCapabilityState::Kind::completed))
        speakers.help = kSpeakersUnavailable.text();
    entries.append(std::move(speakers));
    if (speakerTranscript) {
        Entry rerun = submenu(u"speaker-rerun"_s, kRerunSpeakers.text(), u"person.2.badge.gearshape"_s,
                              speakerCountEntries(page, note.sourceType() == MessageSourceType::meeting));
        rerun.enabled = speakerRerunEnabled();
        if (!m_speakers->canIdentifySpeakers())
            rerun.help = kSpeakersUnavailable.text();
        entries.append(std::move(rerun));
    }
    entries.append(Entry::divider(u"divider-export"_s));

    entries.append(exportAsMenu(page, copyable));
    Entry audio = pageAction(page, u"export-audio"_s, kExportAudio.text(), u"square.and.arrow.up"_s,
                             [](Page& p) { p.exports().exportAudioFile(); });
    audio.enabled = audioFileIsThere(note);
    entries.append(std::move(audio));
    if (!video) {
        entries.append(Entry::divider(u"divider-font-size"_s));
        entries.append(fontSizeMenu(page));
    }
    entries.append(Entry::divider(u"divider-delete"_s));
    Entry remove = pageAction(page, u"delete"_s, kDeleteMessage.text(), u"trash"_s, [](Page& p) { p.confirmDelete(); });
    remove.destructive = true;
    entries.append(std::move(remove));
    return entries;
}
