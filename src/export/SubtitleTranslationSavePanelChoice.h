#pragma once

#include "export/TranscriptExportFormat.h"
#include "platform/dialogs/DialogService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Message;

// The language pop-up of a subtitle save panel: untranslated first, the
// preferred target, then every target but the note's own language. While the
// name field still holds the name it proposed last, choosing a language
// renames the proposal ("Talk.de.srt"); a name the user typed is left alone.
// One per panel; GUI thread.
class SubtitleTranslationSavePanelChoice {
public:
    // A pop-up item; no code saves the subtitles untranslated.
    struct Entry {
        std::optional<QString> code;
        QString title;
        bool operator==(const Entry&) const = default;
    };
    // An absent entry is a separator.
    using Entries = QList<std::optional<Entry>>;

    // `sourceCode` is the note's language as a target code, left out of the
    // full list; `preferredCode` is offered on top unless it is that language.
    static Entries makeEntries(const std::optional<QString>& preferredCode, const std::optional<QString>& sourceCode);

    SubtitleTranslationSavePanelChoice(SubtitleFileFormat format, QString baseName, Entries entries);

    // The pop-up of a subtitle export of `note`: the note's language, told
    // from its text (cleaned first for a meeting), is left out; the saved
    // target language, else the first preferred one, is offered on top.
    static std::shared_ptr<SubtitleTranslationSavePanelChoice> forNote(const Message& note, SubtitleFileFormat format,
                                                                       QString baseName, const QString& savedTarget,
                                                                       const QStringList& preferredLanguages);

    // The pop-up for the panel, with its label; its selection calls back
    // selectionChanged. The accessory refers to this object, which must
    // outlive the panel.
    SavePanelAccessory makeAccessory();

    // The pop-up's action: the name for the panel's name field, or none to
    // keep what it holds. Selects `index`.
    std::optional<QString> selectionChanged(int index, const QString& currentFileName);
    // The item selected when the panel closed.
    void setSelectedIndex(int index) { m_selectedIndex = index; }
    // The selected entry's code; none for the untranslated entry, a
    // separator or an index outside the list.
    std::optional<QString> selectedLanguageCode() const;

    const Entries& entries() const { return m_entries; }
    const QString& lastSuggestedFileName() const { return m_lastSuggestedFileName; }

private:
    SubtitleFileFormat m_format;
    QString m_baseName;
    Entries m_entries;
    int m_selectedIndex = 0;
    QString m_lastSuggestedFileName;
};
