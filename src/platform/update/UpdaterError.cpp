/*
 * Turns a kind of update failure into an error that carries a key, a text for the user and a
 * detail for the log. The kind itself is the index into a table of texts, so the enum in the
 * header and the table here have to change together and in the same order. The constructor takes
 * the key and the user's text from one table entry and passes the caller's log detail on
 * unchanged.
 */
#include "platform/update/UpdaterError.h"

#include "core/LocalizedText.h"

#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

// The texts live at namespace scope, which gives them static storage; only then may the constexpr
// table below hold their addresses.
constexpr LocalizedText kNoSigningKey{"Updater", "update_error_no_signing_key",
                                      "Update error: this build cannot check updates",
                                      "This build of Murmurscribe has no key to check updates with."};
constexpr LocalizedText kFeedUnreadable{"Updater", "update_error_feed_unreadable",
                                        "Update error: the update list from the server is not readable",
                                        "The list of updates from the server could not be read."};
constexpr LocalizedText kNotSigned{"Updater", "update_error_not_signed",
                                   "Update error: the offered update carries no size, checksum or signature",
                                   "The offered update is not signed, so it was not downloaded."};
constexpr LocalizedText kWrongLength{"Updater", "update_error_wrong_length",
                                     "Update error: the downloaded update has another size than announced",
                                     "The downloaded update does not have the announced size, so it was not "
                                     "installed."};
constexpr LocalizedText kDigestMismatch{"Updater", "update_error_digest_mismatch",
                                        "Update error: the downloaded update does not match its checksum",
                                        "The downloaded update does not match its published checksum, so it was "
                                        "not installed."};
constexpr LocalizedText kBadSignature{"Updater", "update_error_bad_signature",
                                      "Update error: the downloaded update's signature is not valid",
                                      "The downloaded update is not signed by the makers of Murmurscribe, so it "
                                      "was not installed."};
constexpr LocalizedText kStorageFailed{"Updater", "update_error_storage_failed",
                                       "Update error: the update could not be saved on this computer",
                                       "The update could not be saved on this computer."};
constexpr LocalizedText kHandoffFailed{"Updater", "update_error_handoff_failed",
                                       "Update error: the desktop did not open the update for installation",
                                       "The update could not be opened for installation."};

// In the order of UpdaterError::Kind.
constexpr const LocalizedText* kTexts[] = {&kNoSigningKey,   &kFeedUnreadable, &kNotSigned,     &kWrongLength,
                                           &kDigestMismatch, &kBadSignature,   &kStorageFailed, &kHandoffFailed};
// Eight texts against handoffFailed, which is 7, plus 1. A kind added before it without a text
// stops the build. The check compares counts only, so two swapped entries would still compile and
// show the wrong message. handoffFailed has to stay the last kind.
static_assert(std::size(kTexts) == static_cast<size_t>(UpdaterError::Kind::handoffFailed) + 1);

// Indexes without a range check, so the kind must be one of the named ones: wrongLength is 3 and
// gives kTexts[3], which is kWrongLength.
const LocalizedText& text(UpdaterError::Kind kind) {
    return *kTexts[static_cast<size_t>(kind)];
}

} // namespace

// The base is built before m_kind is set, so the lookups use the parameter and not the member.
UpdaterError::UpdaterError(Kind kind, QString logDetail)
    : Error(QString::fromUtf8(text(kind).key), text(kind).text(), std::move(logDetail)), m_kind(kind) {}
