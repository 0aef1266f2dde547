#pragma once

#include "StateAfterStartUp.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/storage/TranscriptStorage.h"
#include "library/record/MessageRow.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// Writes the notes as the library's index file, loads it through the store
// and publishes the list as start-up does; the state then holds the loaded
// copies, which it answers. A write of the store still on its queue (a save
// a run left to a task of its own) lands first, or it would replace the file
// written here before it is read.
inline QList<std::shared_ptr<Message>> loadIndexIntoState(VirevidState& state, TranscriptStorage& storage,
                                                          const QString& libraryFolder, const QString& indexPath,
                                                          const QList<std::shared_ptr<Message>>& notes) {
    storage.waitForPendingSaves();
    QJsonArray rows;
    for (const std::shared_ptr<Message>& note : notes)
        rows.append(messageRowJson(*note));
    QDir().mkpath(libraryFolder);
    QFile file(indexPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    file.close();
    state.setMessages(storage.loadMessages());
    state.refreshMessageIndexCaches();
    markMessageIndexLoaded(state);
    return state.messages();
}

// How many saves the real store made while blocking the GUI thread (its
// persistence benchmark logs one line per save), so that a test can say that
// no save of a run held the window.
inline int blockingIndexSaves(const LogCapture& log) {
    return log.countStartingWith(QStringLiteral("[PersistenceBench] save=sync"));
}
