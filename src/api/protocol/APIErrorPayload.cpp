/*
 * Translates error codes to wire texts and back through one table, and prepares the exception's
 * full text at construction so that what() merely returns a pointer.
 */
#include "api/protocol/APIErrorPayload.h"

#include "api/protocol/RecordJson.h"

#include <array>
#include <utility>

namespace {

// The size is written by hand: a new code needs a row and a larger size, and a size without its
// row would leave an entry of badRequest with empty text.
constexpr std::array<std::pair<APIErrorCode, QStringView>, 10> kErrorCodes{{
    {APIErrorCode::badRequest, u"bad_request"},
    {APIErrorCode::notFound, u"not_found"},
    {APIErrorCode::modelNotInstalled, u"model_not_installed"},
    {APIErrorCode::notReady, u"not_ready"},
    {APIErrorCode::transcriptionFailed, u"transcription_failed"},
    {APIErrorCode::conflict, u"conflict"},
    {APIErrorCode::permissionDenied, u"permission_denied"},
    {APIErrorCode::unsupported, u"unsupported"},
    {APIErrorCode::speakerDetectionFailed, u"speaker_detection_failed"},
    {APIErrorCode::internal, u"internal"},
}};

} // namespace

QString apiErrorCodeRawValue(APIErrorCode code) { return RecordJson::rawValueIn(kErrorCodes, code); }

std::optional<APIErrorCode> apiErrorCodeFromRawValue(QStringView raw) { return RecordJson::valueIn(kErrorCodes, raw); }

// m_what must stay declared after the other two members, since text() reads them.
APIErrorPayload::APIErrorPayload(APIErrorCode code, QString message)
    : m_code(code), m_message(std::move(message)), m_what(text().toUtf8()) {}

QString APIErrorPayload::text() const { return apiErrorCodeRawValue(m_code) + QStringLiteral(": ") + m_message; }
