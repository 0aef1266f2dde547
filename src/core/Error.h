#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <vector>

// Base of every component's error type. A component derives its own type
// with a kind enumeration; the base carries the stable snake_case code (where
// one is defined), the localised user text, and a log detail that holds no
// user content.
//
// For log lines and failure classification an error also has a domain and an
// integer code (by default its dynamic type's name and its kind's index), an
// optional debug description, and the errors it wraps: one underlying error
// and a list of further ones, outermost first.
class Error : public std::exception {
public:
    Error(QString code, QString userText, QString logDetail)
        : m_code(std::move(code)), m_userText(std::move(userText)), m_logDetail(std::move(logDetail)),
          m_what(m_logDetail.toUtf8()) {}

    const QString& code() const noexcept { return m_code; }
    const QString& userText() const noexcept { return m_userText; }
    const QString& logDetail() const noexcept { return m_logDetail; }
    const char* what() const noexcept override { return m_what.constData(); }

    virtual QString errorDomain() const;
    virtual qint64 domainCode() const { return m_kindIndex; }
    // Empty when the error has none.
    virtual QString debugDescription() const { return {}; }

    // Null when the error wraps none.
    const std::exception_ptr& underlyingError() const noexcept { return m_underlying; }
    const std::vector<std::exception_ptr>& underlyingErrors() const noexcept { return m_underlyingErrors; }

protected:
    void setKindIndex(int index) noexcept { m_kindIndex = index; }
    void setUnderlyingError(std::exception_ptr error) { m_underlying = std::move(error); }
    void setUnderlyingErrors(std::vector<std::exception_ptr> errors) { m_underlyingErrors = std::move(errors); }

private:
    QString m_code;
    QString m_userText;
    QString m_logDetail;
    QByteArray m_what;
    int m_kindIndex = 0;
    std::exception_ptr m_underlying;
    std::vector<std::exception_ptr> m_underlyingErrors;
};

// Calls `visit` with the exception that `error` holds; false when it holds
// none, or one that is not a std::exception (which carries nothing to read).
template <typename Visit>
bool visitError(const std::exception_ptr& error, Visit&& visit) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& held) {
        visit(held);
        return true;
    } catch (...) {
        return false;
    }
}

// The user's reading of an error: our own errors' user text, else what the
// library said; `fallback` when it holds nothing readable.
QString errorUserDescription(const std::exception_ptr& error, const QString& fallback);

// The error as a log value: its type and, for our own errors, code and log
// detail, which never carry user content; "unknown" for a non-exception.
QString errorLogValue(const std::exception_ptr& error);

// The demangled name of the error's dynamic type, namespaces and enclosing
// classes included ("AudioInputTapSafety::TapError").
QString dynamicTypeName(const std::exception& error);
