/*
 * Gives out duration results that a test sets beforehand and can park reads until the test lets
 * them go. A coroutine that awaits Hold while holdReads is set leaves its handle in m_waiting, and
 * release() resumes the handles in arrival order.
 */
#pragma once

#include "library/record/AudioDurationReader.h"

#include <coroutine>
#include <variant>
#include <vector>

// Scripted duration reads. Each reader gives its value or throws with the
// scripted error text; with holdReads set every read waits until release().
class FakeAudioDurationReader final : public AudioDurationReader {
public:
    // A script starts out holding error text, so value() throws for it until the test assigns a
    // number.
    std::variant<double, QString> container = QStringLiteral("container unreadable");
    std::variant<AudioFileLength, QString> audioFile = QStringLiteral("audio file unreadable");
    std::variant<double, QString> player = QStringLiteral("player unreadable");
    bool holdReads = false;

    int containerCalls = 0;
    int audioFileCalls = 0;
    int playerCalls = 0;

    void release() {
        holdReads = false;
        // The list is taken over before the loop, because resumed code may set holdReads and park
        // a new read, which would grow the vector being walked.
        const std::vector<std::coroutine_handle<>> waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const std::coroutine_handle<>& handle : waiting)
            handle.resume();
    }
    bool hasHeldRead() const { return !m_waiting.empty(); }

    QCoro::Task<double> containerDuration(QString) override;
    QCoro::Task<AudioFileLength> audioFileLength(QString) override;
    QCoro::Task<double> playerDuration(QString) override;

private:
    struct Hold {
        FakeAudioDurationReader& reader;
        bool await_ready() const { return !reader.holdReads; }
        void await_suspend(std::coroutine_handle<> handle) { reader.m_waiting.push_back(handle); }
        void await_resume() const {}
    };

    template <typename T>
    static T value(const std::variant<T, QString>& scripted) {
        if (const QString* error = std::get_if<QString>(&scripted))
            throw AudioDurationReadError(*error);
        return std::get<T>(scripted);
    }

    std::vector<std::coroutine_handle<>> m_waiting;
};
