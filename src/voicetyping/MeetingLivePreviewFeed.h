#pragma once

#include "voicetyping/MeetingLivePreviewBoard.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// The live preview's finished rows and its copy text, as the live panel and
// the voice-typing live text observe them. Only the controller writes it.
// GUI thread.
class MeetingLivePreviewFeed final : public QObject {
    Q_OBJECT

public:
    using CopyText = std::function<QString()>;

    explicit MeetingLivePreviewFeed(QObject* parent = nullptr);

    const std::vector<MeetingLivePreviewBoard::Row>& rows() const { return m_rows; }
    // Notifies on every call: the controller sets rows only when they changed.
    void setRows(std::vector<MeetingLivePreviewBoard::Row> rows);

    // The copyable text of the preview; empty until the controller sets it.
    QString copyText() const { return m_copyText ? m_copyText() : QString(); }
    void setCopyText(CopyText copyText) { m_copyText = std::move(copyText); }

Q_SIGNALS:
    void rowsChanged();

private:
    std::vector<MeetingLivePreviewBoard::Row> m_rows;
    CopyText m_copyText;
};

// The open tail lines (ink and grey still in progress) and whether the
// preview is reading audio. Only the controller writes it. GUI thread.
class MeetingLivePreviewTail final : public QObject {
    Q_OBJECT

public:
    explicit MeetingLivePreviewTail(QObject* parent = nullptr);

    const std::vector<MeetingLivePreviewBoard::TailLine>& lines() const { return m_lines; }
    // Notifies only on a change.
    void setLines(std::vector<MeetingLivePreviewBoard::TailLine> lines);
    bool isReading() const { return m_isReading; }
    void setReading(bool reading);

Q_SIGNALS:
    void linesChanged();
    void isReadingChanged();

private:
    std::vector<MeetingLivePreviewBoard::TailLine> m_lines;
    bool m_isReading = true;
};
