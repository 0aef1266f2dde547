/*
 * Keeps a list of device uids in one small JSON file, reading it afresh on each load and replacing
 * or removing it on each save. Nothing is cached in memory, so the file is the only state.
 * Failures to save are logged and returned as false instead of thrown, which lets the caller
 * decide whether to go on without a record.
 */
#include "audio/cues/MuteRecoveryRecord.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

MuteRecoveryRecord::MuteRecoveryRecord(FileOps& files, QString path) : m_files(files), m_path(std::move(path)) {}

QStringList MuteRecoveryRecord::load() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON parses to a null document, whose object has no such key, so the
    // result is an empty list.
    const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(kKey);
    if (value.isString())
        return {value.toString()};
    QStringList uids;
    for (const QJsonValue& entry : value.toArray()) {
        if (entry.isString())
            uids.append(entry.toString());
    }
    return uids;
}

bool MuteRecoveryRecord::save(const QStringList& uids) {
    const QString folder = QFileInfo(m_path).path();
    if (uids.isEmpty()) {
        if (m_files.unlink(QFile::encodeName(m_path).constData()) != 0) {
            // A file that is already absent is the state an empty list asks for, so this counts as
            // success.
            if (errno == ENOENT)
                return true;
            logLine(u"SoundManager: Could not remove the recovery record: "_s + errnoName(errno));
            return false;
        }
        try {
            // The removal is durable only once the folder entry is synced; otherwise a power loss
            // could bring the old list back.
            fsyncDirectory(folder, m_files);
        } catch (const DurableWriteError& error) {
            logLine(u"SoundManager: Could not remove the recovery record: "_s + error.logDetail());
            return false;
        }
        return true;
    }
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            logLine(u"SoundManager: Could not save the recovery record: no state folder"_s);
            return false;
        }
        // A state folder made here is this user's alone.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QJsonObject object;
    object.insert(kKey, QJsonArray::fromStringList(uids));
    try {
        writeFileDurably(m_path, QJsonDocument(object).toJson(QJsonDocument::Compact), m_files);
    } catch (const DurableWriteError& error) {
        logLine(u"SoundManager: Could not save the recovery record: "_s + error.logDetail());
        return false;
    }
    return true;
}
