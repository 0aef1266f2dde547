#pragma once

#include <QString>

#include <cstdint>

// Opens a model file and walks it the way the library's loader will: the
// header, the hyper-parameters the library's graphs rely on, every tensor
// record against the names, shapes and types the loader expects, and the
// file's length against every tensor it declares. The loader trusts all of
// it (an unknown weight type aborts the process, a missing tensor or a short
// last one is taken as loaded), so a file that fails here is never handed to
// it. The descriptor stays open for the load, which then reads the same file.
class VirevidModelFileCheck {
public:
    enum class Kind { speech, voiceActivity };

    // Follows links; never blocks on a FIFO.
    VirevidModelFileCheck(const char* path, Kind kind);
    ~VirevidModelFileCheck();
    VirevidModelFileCheck(const VirevidModelFileCheck&) = delete;
    VirevidModelFileCheck& operator=(const VirevidModelFileCheck&) = delete;

    bool passed() const { return m_problem.isEmpty(); }
    // Why the file cannot be loaded, free of user content ("bad magic",
    // "cannot open (ELOOP)").
    const QString& problem() const { return m_problem; }
    int descriptor() const { return m_fd; }
    std::uint64_t size() const { return m_size; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    QString m_problem;
};
