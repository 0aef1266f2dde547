#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DiagnosticsReportState;
class FileOps;
class Message;

// The privacy-safe diagnostics report: one plain text a user copies or saves
// and sends to support. It is built anew at each request from the support
// context, the Voice Typing body, recent transcription receipts and meeting
// sessions, the system speech history, meeting detection, the stall summary
// and the persistence counters; it keeps nothing and writes nothing. Only
// counts, states, times, codes and the program's own identifiers: no audio,
// transcript text, clipboard content, file names, window titles or paths.
// GUI thread, synchronous. Design notes: docs/design/diagnostics.md.
class DiagnosticsReport {
public:
    struct Sources {
        // The support context block for an entry name.
        std::function<QString(const QString& entryName)> supportContext;
        // The Voice Typing section; it ends with its own line feed.
        std::function<QString()> voiceTypingReportBody;
        const DiagnosticsReportState& state;
        std::function<QString()> meetingDetectionSummary;
        // The meeting store's session folders, in its folder order.
        std::function<QStringList()> meetingSessionFolders;
        // Reads each folder's "session.json".
        FileOps& files;
        std::function<QStringList()> stallSummaryLines;
        std::function<QStringList()> persistenceSummaryLines;
        // The localized placeholder of a note in which nothing was heard.
        std::function<QString()> noSpeechText;
    };

    static constexpr qsizetype kReceiptLimit = 50;
    static constexpr qsizetype kSessionLimit = 10;

    explicit DiagnosticsReport(Sources sources);

    // The whole report for the entry point that asked ("diagnostics-copy",
    // "diagnostics-export"): 18 elements joined with line feeds.
    QString build(const QString& entryName) const;

    // The newest `limit` receipts, oldest first, under a heading that says
    // how many of all the notes with a receipt are shown.
    QString transcriptionReceiptsSection(const QList<std::shared_ptr<Message>>& notes, qsizetype limit) const;
    // The newest `limit` session journals by their last update, oldest
    // first; folders whose journal cannot be read are only counted.
    QString meetingSessionsSection(qsizetype limit) const;

    static QString contentsStatement();
    static QString exclusionStatement();

private:
    Sources m_sources;
};
