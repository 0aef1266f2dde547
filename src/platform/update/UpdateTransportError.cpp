/*
 * Builds the update transport's errors from a kind, a detail and an optional HTTP status. The kind
 * indexes a table of texts; the chosen entry supplies both the message and the key that opens the
 * detail string.
 */
#include "platform/update/UpdateTransportError.h"

#include "core/LocalizedText.h"

#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kInsecureUrl{"Updater", "update_transport_insecure_url",
                                     "Update error: the update address is not a secure one",
                                     "The update address is not a secure one, so it was not used."};
constexpr LocalizedText kNetwork{"Updater", "update_transport_network",
                                 "Update error: the update server could not be reached",
                                 "The update server could not be reached. Check your internet connection."};
// %1 is filled in by describe(), which does so for this kind alone.
constexpr LocalizedText kHttpStatus{"Updater", "update_transport_http_status",
                                    "Update error: the update server answered with an HTTP error; %1 is its code",
                                    "The update server answered with an error (HTTP %1)."};
constexpr LocalizedText kStopped{"Updater", "update_transport_stopped", "Update error: the download was stopped",
                                 "The update download was stopped."};

// In the order of UpdateTransportError::Kind.
constexpr const LocalizedText* kTransportTexts[] = {&kInsecureUrl, &kNetwork, &kHttpStatus, &kStopped};
// Compares sizes only: stopped is 3, so four entries are needed. A kind inserted before stopped
// fails here until it has a text, but one added after it, or two swapped entries, would go
// unnoticed.
static_assert(std::size(kTransportTexts) == static_cast<size_t>(UpdateTransportError::Kind::stopped) + 1);

const LocalizedText& text(UpdateTransportError::Kind kind) {
    return *kTransportTexts[static_cast<size_t>(kind)];
}

QString describe(UpdateTransportError::Kind kind, int httpStatus) {
    const QString base = text(kind).text();
    return kind == UpdateTransportError::Kind::httpStatus ? base.arg(httpStatus) : base;
}

} // namespace

// The helpers are free functions because they run before the base class is constructed. A 404
// answer, for example, gives a last argument that ends in "status=404".
UpdateTransportError::UpdateTransportError(Kind kind, QStringView detail, int httpStatus)
    : Error(QString::fromUtf8(text(kind).key), describe(kind, httpStatus),
            QString::fromUtf8(text(kind).key) + u" "_s + detail.toString()),
      m_kind(kind),
      m_httpStatus(httpStatus) {}
