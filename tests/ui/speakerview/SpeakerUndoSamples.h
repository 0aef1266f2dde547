#pragma once

#include "ui/speakerview/SpeakerEditUndo.h"

// A rename's undo record of some note, new each time.
inline SpeakerEditUndo renamedUndoSample(const QString& label) {
    SpeakerEditUndo undo;
    undo.id = QUuid::createUuid();
    undo.messageID = QUuid::createUuid();
    undo.kind = {SpeakerEditUndo::Kind::Case::renamed, label};
    undo.after.names = QMap<QString, QString>{{QStringLiteral("S1"), label}};
    return undo;
}
