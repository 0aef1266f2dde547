#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the meeting prompt shows and what its two buttons do: the texts, the
// microphone-only notice and its detail. The controller sets it before each
// show. GUI thread.
class MeetingPromptViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the meeting prompt's controller")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString startTitle READ startTitle CONSTANT)
    Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)
    Q_PROPERTY(bool showsMicOnlyNotice READ showsMicOnlyNotice NOTIFY noticeChanged)
    Q_PROPERTY(bool micOnlyNeedsRestart READ micOnlyNeedsRestart NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle CONSTANT)
    Q_PROPERTY(QString noticeDetail READ noticeDetail NOTIFY noticeChanged)

public:
    explicit MeetingPromptViewModel(QObject* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QString startTitle() const;
    QString dismissLabel() const;
    bool showsMicOnlyNotice() const { return m_showsMicOnlyNotice; }
    bool micOnlyNeedsRestart() const { return m_micOnlyNeedsRestart; }
    QString noticeTitle() const;
    QString noticeDetail() const;

    void setNotice(bool showsMicOnlyNotice, bool micOnlyNeedsRestart);
    void setActions(std::function<void()> start, std::function<void()> dismiss);

    // The Start button and the close button.
    Q_INVOKABLE void start();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void noticeChanged();

private:
    bool m_showsMicOnlyNotice = false;
    bool m_micOnlyNeedsRestart = false;
    std::function<void()> m_start;
    std::function<void()> m_dismiss;
};
