/*
 * Gives migration tests notes, audio files and indexes on disk, and reads the result back for
 * comparison. Notes go to messages.json through messageRowJson and return through messageFromRow,
 * the library's own conversions, so the tests need no second description of the row format. File
 * access here uses Qt directly and not the fault-injecting operations, so arranging or checking
 * files uses up no planned fault.
 */
#pragma once

#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "support/WavWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QUrl>

#include <memory>

// A fixture home with the earlier edition's container library beside the
// default library, and helpers to fill both.
struct MigrationFixture : TranscriptStorageFixture {
    QString containerLibrary() const { return legacyContainer() + QStringLiteral("/Data/Documents/Murmurscribe"); }
    QString library() const { return defaultLibrary(); }

    // Each call makes a fresh ID, so notes with equal times stay distinct. The date text is fixed
    // and does not follow `createdAt`, which is the value to vary when order matters.
    std::shared_ptr<Message> note(double createdAt, MessageSourceType source = MessageSourceType::recorded) const {
        auto made = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2024-01-01 10:00"), createdAt,
                                              source, std::nullopt);
        made->setText(QStringLiteral("words"));
        made->setRawText(QStringLiteral("words"));
        return made;
    }
    // A note whose audio is the file at `path`, written as a WAV unless `write` is false.
    std::shared_ptr<Message> noteWithAudio(double createdAt, const QString& path,
                                           MessageSourceType source = MessageSourceType::recorded,
                                           bool write = true) const {
        auto made = note(createdAt, source);
        if (write)
            writeWav(path);
        // Stored as a percent-encoded file URL, which pathOf() decodes again.
        made->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        return made;
    }

    static void writeWav(const QString& path) {
        // Opening a file for writing does not create its parent folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        WavWriter{}.write(path, 160);
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A short write throws as well, so a test cannot go on with half a fixture.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a fixture file");
    }
    // Gives empty bytes for a file that cannot be opened. Before-and-after comparisons thus work
    // for an absent file too, but do not tell it from an empty one.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeIndex(const QString& folder, const QList<std::shared_ptr<Message>>& notes) {
        QJsonArray rows;
        for (const std::shared_ptr<Message>& made : notes)
            rows.append(messageRowJson(*made));
        writeFile(folder + QStringLiteral("/messages.json"), QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }
    // Not static, since rebuilding a note needs the fixture's clock. An absent or malformed index
    // gives an empty list, so check the size before taking elements.
    QList<std::shared_ptr<Message>> indexNotes(const QString& folder) {
        QList<std::shared_ptr<Message>> notes;
        const QJsonArray rows = QJsonDocument::fromJson(readFile(folder + QStringLiteral("/messages.json"))).array();
        for (const QJsonValue& row : rows)
            notes.append(messageFromRow(row.toObject(), clock));
        return notes;
    }
    // Gives null when no note has the ID.
    static std::shared_ptr<Message> byID(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
        for (const std::shared_ptr<Message>& made : notes) {
            if (made->id() == id)
                return made;
        }
        return nullptr;
    }
    // Accepts a plain path as well as a file URL, and gives a null string for a note without
    // audio.
    static QString pathOf(const Message& made) {
        return made.audioFileURLString() ? QUrl(*made.audioFileURLString()).path(QUrl::FullyDecoded) : QString();
    }

    // Every entry below the folder with its content and modification time.
    static QMap<QString, QByteArray> tree(const QString& folder) {
        QMap<QString, QByteArray> entries;
        // Hidden and system entries are included, so leftover temporary files and broken links
        // show up too.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            // A file of content "mic" changed at 1600000000 s becomes "1600000000000:mic". A
            // folder has just its time, which moves when an entry is added or removed in it.
            QByteArray value = QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ':';
            if (info.isFile())
                value += readFile(path);
            entries.insert(QDir(folder).relativeFilePath(path), value);
        }
        return entries;
    }
};
