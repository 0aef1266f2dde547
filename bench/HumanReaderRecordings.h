#pragma once

// A human reader: the PocketSphinx package's own test recordings and the
// sentence each of them says, from the package's transcript.

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bench {

inline const QString kHumanReaderFolder = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");

struct HumanReaderRecordings {
    // The recordings in the transcript's order, and what each says.
    QStringList clips;
    QStringList sentences;
};

// Empty when the package's test data is not installed.
inline HumanReaderRecordings readHumanReaderRecordings() {
    HumanReaderRecordings recordings;
    QFile transcription(kHumanReaderFolder + QStringLiteral("/transcription"));
    if (!transcription.open(QIODevice::ReadOnly))
        return recordings;
    static const QRegularExpression line(QStringLiteral("^<s> (.*) </s> \\((.*)\\)$"));
    for (const QByteArray& bytes : transcription.readAll().split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(bytes).trimmed());
        if (!match.hasMatch())
            continue;
        recordings.clips.append(kHumanReaderFolder + u'/' + match.captured(2) + QStringLiteral(".wav"));
        recordings.sentences.append(match.captured(1));
    }
    return recordings;
}

} // namespace bench
