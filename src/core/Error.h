#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every component's error type. A component derives its own type
// with a kind enumeration; the base carries the stable snake_case code (where
// one is defined), the localised user text, and a log detail that holds no
// user content.
class Error : public std::exception {
public:
    Error(QString code, QString userText, QString logDetail)
        : m_code(std::move(code)), m_userText(std::move(userText)), m_logDetail(std::move(logDetail)),
          m_what(m_logDetail.toUtf8()) {}

    const QString& code() const noexcept { return m_code; }
    const QString& userText() const noexcept { return m_userText; }
    const QString& logDetail() const noexcept { return m_logDetail; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_userText;
    QString m_logDetail;
    QByteArray m_what;
};
