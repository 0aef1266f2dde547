/*
 * Builds the error for a failed load from the exception behind it, which supplies the user text
 * and stays attached as the underlying error.
 */
#include "models/ParakeetLoadFailure.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString userTextOf(const std::exception_ptr& error) {
    QString text;
    visitError(error, [&text](const std::exception& wrapped) {
        const auto* ours = dynamic_cast<const Error*>(&wrapped);
        text = ours ? ours->userText() : QString::fromUtf8(wrapped.what());
    });
    return text;
}

} // namespace

ParakeetLoadFailure::ParakeetLoadFailure(std::exception_ptr underlying, bool isPersistent, QString reason)
    : Error(u"parakeet_load_failed"_s, userTextOf(underlying),
            u"reason=%1 persistent=%2"_s.arg(reason, isPersistent ? u"true"_s : u"false"_s)),
      m_isPersistent(isPersistent), m_reason(std::move(reason)) {
    // Moved only here in the body, because the base initialiser above still has to read the
    // exception.
    setUnderlyingError(std::move(underlying));
}
