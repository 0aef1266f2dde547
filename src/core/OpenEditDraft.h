#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// Which of the program's editors an open edit is in.
enum class OpenEditKind { videoSubtitleEdit, paragraphEdit, speakerSegmentEdit, noteCardEdit };

QStringView rawText(OpenEditKind kind);
std::optional<OpenEditKind> openEditKindFromRaw(QStringView raw);

// What is kept of an open edit for the case that the program is ended before
// the edit could be saved: the note, the editor and the words typed so far.
struct OpenEditDraft {
    QUuid noteID;
    OpenEditKind edit = OpenEditKind::noteCardEdit;
    QString text;

    bool operator==(const OpenEditDraft&) const = default;
};
