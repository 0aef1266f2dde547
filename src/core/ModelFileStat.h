#pragma once

#include <QString>

class FileOps;

// What stat(2) says of a path (links followed), in the terms of the install
// receipts that stamp a verified model file.
struct ModelFileStat {
    bool isRegularFile = false;
    qint64 size = 0;
    qint64 device = 0;
    quint64 inode = 0;
    qint64 mtimeNanoseconds = 0;
};
// 0, or the errno of the failed stat.
int fileStatAtPath(FileOps& files, const QString& path, ModelFileStat& result);
