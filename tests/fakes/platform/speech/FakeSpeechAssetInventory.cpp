/*
 * Answers inventory questions from fields a test sets, and logs each call before it can wait or
 * fail, so held and failed calls are listed too. A held call waits on a gate of its own, which the
 * matching finish method resolves. Reserving and releasing change the shared `reserved` list, and
 * a successful download marks its locale installed in `statuses`, where a later status question
 * finds it.
 */
#include "fakes/platform/speech/FakeSpeechAssetInventory.h"

QCoro::Task<SpeechAssetStatus> FakeSpeechAssetInventory::status(QString locale) {
    calls.append(QStringLiteral("status(") + locale + u')');
    if (statusError)
        throw *statusError;
    co_return statuses.value(locale, defaultStatus);
}

QCoro::Task<QStringList> FakeSpeechAssetInventory::reservedLocales() {
    calls.append(QStringLiteral("reservedLocales"));
    if (holdReservedLocales) {
        auto release = std::make_shared<OneShotResult<void>>();
        heldReservedLists.append(release);
        QObject anchor;
        // The list is read after this wait, so the answer includes reservations made while the
        // call was held.
        co_await release->wait(anchor);
    }
    // A copy: GCC 12 moves out of a member named in co_return.
    const QStringList answer = reserved;
    co_return answer;
}

QCoro::Task<bool> FakeSpeechAssetInventory::reserve(QString locale) {
    calls.append(QStringLiteral("reserve(") + locale + u')');
    if (holdReserves) {
        auto release = std::make_shared<OneShotResult<void>>();
        heldReserves.append(release);
        QObject anchor;
        co_await release->wait(anchor);
    }
    // The order of checks decides the answer: a scripted error wins, then a locale already
    // reserved answers false even when the list is full, and capacity counts last. With capacity 1
    // and en_US reserved, en_US again gives false while de_DE throws.
    if (const auto error = reserveErrors.constFind(locale); error != reserveErrors.cend())
        throw *error;
    if (reserved.contains(locale))
        co_return false;
    if (reserved.size() >= capacity)
        throw SpeechAssetError::tooManyAssetLocalesAllocated(capacity);
    reserved.append(locale);
    co_return reserveAnswer;
}

QCoro::Task<bool> FakeSpeechAssetInventory::release(QString locale) {
    calls.append(QStringLiteral("release(") + locale + u')');
    if (refusedReleases.contains(locale))
        co_return false;
    // Also false for a locale that was not reserved, as nothing is removed.
    co_return reserved.removeAll(locale) > 0;
}

QCoro::Task<std::unique_ptr<SpeechAssetInstallationRequest>>
FakeSpeechAssetInventory::installationRequest(QString locale) {
    calls.append(QStringLiteral("installationRequest(") + locale + u')');
    if (install == Install::requestFails)
        throw requestError;
    if (install == Install::noRequest)
        co_return std::unique_ptr<SpeechAssetInstallationRequest>();
    // The request keeps a reference to this inventory, which must therefore outlive it.
    co_return std::make_unique<Request>(*this, locale);
}

QCoro::Task<> FakeSpeechAssetInventory::Request::downloadAndInstall() {
    m_owner.calls.append(QStringLiteral("downloadAndInstall(") + m_locale + u')');
    if (m_owner.holdDownloads) {
        auto release = std::make_shared<OneShotResult<void>>();
        m_owner.heldDownloads.append(release);
        QObject anchor;
        co_await release->wait(anchor);
    }
    // Read after the wait, so a test can still choose the outcome while the download is held.
    switch (m_owner.install) {
    case Install::fail:
        throw m_owner.downloadError;
    case Install::cancel:
        throw CancelledError();
    default:
        break;
    }
    // A progress cancelled before this point turns a download that would have succeeded into
    // downloadError, and the locale is not marked installed.
    if (m_progress->isCancelled())
        throw m_owner.downloadError;
    m_progress->setFractionCompleted(1.0);
    m_progress->finish();
    m_owner.statuses.insert(m_locale, SpeechAssetStatus::installed);
}
