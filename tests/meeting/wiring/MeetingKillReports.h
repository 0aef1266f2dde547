/*
 * Folds a child's output lines into a record of promises and reads the files left on disk, so that
 * the two can be compared after a kill. Counts, byte sizes, the journal rank and its date only
 * rise as lines come in, while the phase and the last manifest's ids are replaced by each newer
 * line. The functions below the struct share no state with it and read the disk afresh on every
 * call.
 */
#pragma once

#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

// What the kill tests read back from a meeting child: the lines it said
// were durable, and the session folders and notes it left.

// What one child said was durable.
struct MeetingChildReport {
    QByteArray phase;
    bool done = false;
    // Empty until a library line arrives, which tells a child killed before that from one that
    // found 0 notes.
    std::optional<int> libraryAtStart;
    bool libraryFailed = false;
    // -1 means that no such line came; 0 is a real report of an index without notes.
    int indexed = -1;
    int journalRank = -1;
    QDateTime journalUpdatedAt;
    // The segment ids of every manifest save, and of the last one alone.
    QSet<QByteArray> savedSegments;
    QList<QByteArray> lastSavedSegments;
    std::map<QByteArray, qint64> flushed;

    // Lines go in one at a time, in the order written and without their newline: "ok" with a
    // newline attached would count as a failed library.
    void take(const QByteArray& line) {
        // value() yields an empty array past the end, so a line with too few words is read without
        // an out-of-range access.
        const QList<QByteArray> words = line.split(' ');
        const QByteArray& kind = words.value(0);
        if (kind == "phase") {
            phase = words.value(1);
        } else if (kind == "done") {
            done = true;
        } else if (kind == "library") {
            libraryAtStart = words.value(1).toInt();
            libraryFailed = words.value(2) != "ok";
        } else if (kind == "indexed") {
            indexed = std::max(indexed, words.value(1).toInt());
        } else if (kind == "journal") {
            const std::optional<MeetingSessionJournal::Lifecycle> lifecycle =
                meetingLifecycleFromRaw(QString::fromUtf8(words.value(1)));
            if (!lifecycle)
                ADD_FAILURE() << "unreadable line: " << line.toStdString();
            // Ranks are the enumerator values of Lifecycle, so their declared order decides which
            // state counts as furthest.
            if (lifecycle)
                journalRank = std::max(journalRank, int(*lifecycle));
            const std::optional<QDateTime> at = MeetingStoredDates::parse(QString::fromUtf8(words.value(2)));
            if (at && (!journalUpdatedAt.isValid() || *at > journalUpdatedAt))
                journalUpdatedAt = *at;
        } else if (kind == "manifest") {
            // Cleared before the "-" check, so an empty save leaves no last ids. After "manifest
            // a,b" and "manifest b", savedSegments holds a and b, lastSavedSegments only b.
            lastSavedSegments.clear();
            if (words.value(1) != "-")
                for (const QByteArray& id : words.value(1).split(',')) {
                    savedSegments.insert(id);
                    lastSavedSegments.append(id);
                }
        } else if (kind == "flushed") {
            // A file's first line creates its entry at 0; reports of 640 and then 1280 bytes leave
            // 1280.
            qint64& bytes = flushed[words.value(1)];
            bytes = std::max(bytes, words.value(2).toLongLong());
        }
    }
};

// The session folders under the meetings folder: <day>/<session>.
inline QStringList meetingSessionFoldersUnder(const QString& meetings) {
    QStringList folders;
    for (const QFileInfo& day : QDir(meetings).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& session : QDir(day.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders.append(session.filePath());
    folders.sort();
    return folders;
}

// Every file of every folder with its bytes.
inline QHash<QString, QByteArray> meetingFolderContents(const QStringList& folders) {
    QHash<QString, QByteArray> contents;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // fileName() gives the path the QFile was made with, so same-named files of two
            // sessions keep separate entries. One that can't be opened is still listed, as "?".
            contents.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
    }
    return contents;
}

// The notes of the library index on disk.
inline QList<std::shared_ptr<Message>> indexedNotesOf(const QString& home) {
    QList<std::shared_ptr<Message>> notes;
    QFile index(home + QStringLiteral("/Documents/Murmurscribe/messages.json"));
    if (!index.open(QIODevice::ReadOnly))
        return notes;
    // Invalid JSON yields an empty array and so no notes, the same result as an index that can't
    // be opened. Rows that give no message are skipped.
    for (const QJsonValue& row : QJsonDocument::fromJson(index.readAll()).array())
        if (std::shared_ptr<Message> note = messageFromRow(row.toObject(), SystemClock::shared()))
            notes.append(std::move(note));
    return notes;
}

// The meeting notes of the library index on disk, by session.
inline QHash<QUuid, QList<QUuid>> meetingNotesBySession(const QString& home) {
    QHash<QUuid, QList<QUuid>> notes;
    for (const std::shared_ptr<Message>& note : indexedNotesOf(home))
        if (note->sourceType() == MessageSourceType::meeting && note->meetingSessionID())
            notes[*note->meetingSessionID()].append(note->id());
    return notes;
}
