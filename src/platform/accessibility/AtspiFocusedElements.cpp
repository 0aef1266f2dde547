#include "platform/accessibility/AtspiFocusedElements.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "platform/accessibility/AtspiFocusProtocol.h"

#include <QObject>
#include <QProcess>

#include <unordered_map>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"AtspiFocusedElements";
// How long the end of the program waits for the helper to finish the
// question it is answering, which its deadline bounds.
constexpr int kHelperExitMs = 2000;

using Answer = OneShotResult<std::optional<FocusedElement>>;

} // namespace

struct AtspiFocusedElements::Impl {
    QString program;
    std::unique_ptr<QProcess> helper;
    QByteArray pendingOutput;
    quint64 nextQuestion = 1;
    std::unordered_map<quint64, std::shared_ptr<Answer>> waiting;
    bool startFailureLogged = false;

    ~Impl() {
        if (!helper)
            return;
        helper->disconnect();
        helper->closeWriteChannel();
        if (!helper->waitForFinished(kHelperExitMs)) {
            helper->kill();
            helper->waitForFinished(kHelperExitMs);
        }
    }

    void ask(quint64 id, qint32 processID, std::chrono::steady_clock::time_point deadline,
             std::shared_ptr<Answer> answer) {
        waiting.emplace(id, std::move(answer));
        // A helper that cannot start settles every open question at once.
        if (!helper)
            startHelper();
        // Written as soon as the helper runs, when it is still starting.
        if (helper)
            helper->write(focusQuestionLine({id, processID, deadline}));
    }

    void startHelper() {
        helper = std::make_unique<QProcess>();
        helper->setProgram(program);
        // libatspi's own warnings go where this program's do.
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(helper.get(), &QProcess::readyReadStandardOutput, helper.get(), [this] { readAnswers(); });
        QObject::connect(helper.get(), &QProcess::finished, helper.get(), [this](int exitCode, QProcess::ExitStatus status) {
            // Answers it gave before it ended still count.
            readAnswers();
            logLine(kTag, u"helper ended exitCode=%1 crashed=%2"_s.arg(exitCode).arg(boolText(status == QProcess::CrashExit)));
            helperGone();
        });
        QObject::connect(helper.get(), &QProcess::errorOccurred, helper.get(), [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            if (!startFailureLogged)
                logLine(kTag, u"helper could not be started program=%1"_s.arg(program));
            startFailureLogged = true;
            helperGone();
        });
        helper->start();
    }

    void readAnswers() {
        pendingOutput.append(helper->readAllStandardOutput());
        qsizetype newline;
        while ((newline = pendingOutput.indexOf('\n')) >= 0) {
            const QByteArray line = pendingOutput.left(newline);
            pendingOutput.remove(0, newline + 1);
            std::optional<FocusAnswer> answer = parseFocusAnswer(line);
            if (!answer) {
                // The helper's own log line, already in the log's form.
                logLine(QString::fromUtf8(line));
                continue;
            }
            const auto found = waiting.find(answer->id);
            if (found == waiting.end())
                continue;
            found->second->resolve(std::move(answer->element));
            waiting.erase(found);
        }
    }

    // Every open question gives none; the next one starts a new helper.
    void helperGone() {
        for (auto& [id, answer] : waiting)
            answer->resolve(std::nullopt);
        waiting.clear();
        pendingOutput.clear();
        // Not destroyed inside its own signal.
        helper->disconnect();
        helper.release()->deleteLater();
    }
};

AtspiFocusedElements::AtspiFocusedElements(TimerSource& timers, QString helperProgram,
                                           std::chrono::milliseconds bound)
    : m_timers(timers), m_bound(bound), m_impl(std::make_unique<Impl>()) {
    m_impl->program = std::move(helperProgram);
}

AtspiFocusedElements::~AtspiFocusedElements() = default;

QCoro::Task<std::optional<FocusedElement>> AtspiFocusedElements::focusedElement(qint32 processID) {
    auto answer = std::make_shared<Answer>();
    m_impl->ask(m_impl->nextQuestion++, processID, std::chrono::steady_clock::now() + m_bound, answer);
    // The helper keeps to the deadline itself; this bound also covers a
    // helper held up by starting, connecting or an earlier question.
    QObject anchor;
    const auto expire = [answer] { answer->resolve(std::nullopt); };
    const std::unique_ptr<TimerSource::Timer> deadline = m_timers.singleShot(m_bound, &anchor, expire);
    co_return co_await answer->wait(anchor);
}
