#pragma once

#include <QObject>
#include <QString>

// The live partial transcript that the floating recorder panel draws while a
// dictation runs: confirmed text, tentative text, and whether any text has
// appeared since the last clear. Only the live preview writes it; each
// property notifies only on a real change. GUI thread.
class VoiceTypingLiveText final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString confirmed READ confirmed NOTIFY confirmedChanged)
    Q_PROPERTY(QString tentative READ tentative NOTIFY tentativeChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)

public:
    static constexpr qsizetype kConfirmedLimit = 600;
    static constexpr qsizetype kTentativeLimit = 400;

    explicit VoiceTypingLiveText(QObject* parent = nullptr);

    QString confirmed() const { return m_confirmed; }
    QString tentative() const { return m_tentative; }
    bool isActive() const { return m_isActive; }

    // Both texts clipped to their tails. The first non-empty update makes the
    // text active, and it stays active until clear(), empty texts or not.
    void update(const QString& confirmed, const QString& tentative);
    void clear();

Q_SIGNALS:
    void confirmedChanged();
    void tentativeChanged();
    void isActiveChanged();

private:
    void setConfirmed(const QString& text);
    void setTentative(const QString& text);
    void setActive(bool active);

    QString m_confirmed;
    QString m_tentative;
    bool m_isActive = false;
};
