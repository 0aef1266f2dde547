#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>

// Opens a model file with the Parakeet library in a child process before
// the program does: the library ends its process on some damaged files, and
// then only the child goes. Each state of a file (device, inode, size,
// modification time) is checked once; its outcome is kept for the process.
// Blocking (run it on a pool thread); safe from any thread.
class ParakeetModelOpenCheck {
public:
    // "murmurscribe-parakeet-model-check" beside the program's executable.
    static QString defaultCheckerPath();

    explicit ParakeetModelOpenCheck(QString checkerPath) : m_checkerPath(std::move(checkerPath)) {}

    // Throws ParakeetRuntimeError modelUnusable unless the checker opened
    // the file of `descriptor` (`path` only names it in the log).
    void requireOpens(const QString& path, int descriptor);
    // How many times the checker ran.
    int runs() const;

private:
    using FileState = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;

    QString m_checkerPath;
    mutable std::mutex m_mutex;
    std::set<FileState> m_opened;
    std::set<FileState> m_refused;
    int m_runs = 0;
};
