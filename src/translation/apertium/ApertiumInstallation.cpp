#include "translation/apertium/ApertiumInstallation.h"

#include "core/CancelledError.h"
#include "core/Log.h"
#include "translation/TranslationFramework.h"
#include "translation/apertium/ApertiumPairs.h"
#include "translation/apertium/ApertiumProcess.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QSet<QString>> ApertiumInstallation::installedModes(
    std::shared_ptr<ApertiumInstallation> installation, bool refresh,
    std::function<void(std::shared_ptr<ApertiumProcess>)> started) {
    // A copy: QCoro 0.8 moves from what `co_return` names, and this would
    // empty the cache for every later session.
    if (!refresh && installation->m_modes)
        co_return QSet<QString>(*installation->m_modes);
    const std::shared_ptr<ApertiumProcess> listing =
        ApertiumProcess::start(installation->m_program, {u"-l"_s}, QByteArray());
    if (started)
        started(listing);
    QCoro::Task<> ended = apertiumProcessEnded(listing);
    co_await std::move(ended);
    if (listing->wasKilled())
        throw CancelledError();
    if (listing->failedToStart() || listing->crashed() || listing->exitCode() != 0) {
        const QString detail = u"mode listing failed started=%1 crashed=%2 exitCode=%3"_s.arg(
            boolText(!listing->failedToStart()), boolText(listing->crashed()), QString::number(listing->exitCode()));
        logLine(u"Apertium", detail);
        throw TranslationError(TranslationErrorCode::internalError, detail);
    }
    QSet<QString> modes = parseApertiumModeList(listing->standardOutput());
    // Every menu of targets lists the modes again: only a change is news.
    if (installation->m_modes != modes)
        logLine(u"Apertium", u"modes listed count=%1"_s.arg(modes.size()));
    installation->m_modes = modes;
    co_return modes;
}

namespace {

// Nobody awaits it: every failure ends here, after installedModes has
// logged it.
QCoro::Task<> relistModes(std::shared_ptr<ApertiumInstallation> installation) {
    try {
        QCoro::Task<QSet<QString>> listing = ApertiumInstallation::installedModes(installation, true, {});
        co_await std::move(listing);
    } catch (...) {
        logLine(u"Apertium", u"background mode listing ended without a result"_s);
    }
}

} // namespace

void ApertiumInstallation::relistInBackground(std::shared_ptr<ApertiumInstallation> installation) {
    if (installation->m_relisting)
        return;
    installation->m_relisting = true;
    // The flag is lowered by the last step of the task, whichever way it ends.
    [](std::shared_ptr<ApertiumInstallation> held) -> QCoro::Task<> {
        QCoro::Task<> relisting = relistModes(held);
        co_await std::move(relisting);
        held->m_relisting = false;
    }(std::move(installation));
}
