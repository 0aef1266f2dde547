#pragma once

#include <QString>
#include <QStringView>

#include <exception>
#include <optional>

// The ten error codes of an error reply, by their wire texts.
enum class APIErrorCode {
    badRequest,
    notFound,
    modelNotInstalled,
    notReady,
    transcriptionFailed,
    conflict,
    permissionDenied,
    unsupported,
    speakerDetectionFailed,
    internal,
};

QString apiErrorCodeRawValue(APIErrorCode code);
std::optional<APIErrorCode> apiErrorCodeFromRawValue(QStringView raw);

// The error object of every error reply, and the error a method handler
// throws to refuse: the dispatcher sends it on unchanged.
class APIErrorPayload final : public std::exception {
public:
    APIErrorPayload(APIErrorCode code, QString message);

    APIErrorCode code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    // "code: message".
    QString text() const;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const APIErrorPayload& other) const {
        return m_code == other.m_code && m_message == other.m_message;
    }

private:
    APIErrorCode m_code;
    QString m_message;
    QByteArray m_what;
};
