#pragma once

#include "text/Cld2DominantLanguageRecognizer.h"

#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ApertiumProcess;

// What the framework and its sessions share: the program, the language
// recogniser and the modes `apertium -l` listed, asked once and kept until
// a session's preparation asks again (a package installed meanwhile then
// counts). GUI thread; held by the framework and every session it made.
class ApertiumInstallation {
public:
    explicit ApertiumInstallation(QString program) : m_program(std::move(program)) {}

    const QString& program() const { return m_program; }
    const DominantLanguageRecognizer& recognizer() const { return m_recognizer; }

    // The installed modes; lists them again when `refresh` or when they were
    // never listed. `started` sees the listing's child, so that a session
    // can kill it on cancel. Throws TranslationError (internalError) when
    // the listing fails, CancelledError when its child was killed.
    static QCoro::Task<QSet<QString>> installedModes(std::shared_ptr<ApertiumInstallation> installation, bool refresh,
                                                     std::function<void(std::shared_ptr<ApertiumProcess>)> started);

    // The modes of the last listing, at once; none before the first.
    const std::optional<QSet<QString>>& lastListedModes() const { return m_modes; }
    // Lists the modes again without anyone waiting, unless such a listing
    // is still running: a package installed since then counts at the next
    // question. A failed listing keeps the last one.
    static void relistInBackground(std::shared_ptr<ApertiumInstallation> installation);

private:
    QString m_program;
    Cld2DominantLanguageRecognizer m_recognizer;
    std::optional<QSet<QString>> m_modes;
    bool m_relisting = false;
};
