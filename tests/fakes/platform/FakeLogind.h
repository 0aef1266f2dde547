#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// logind's Manager as far as inhibitor locks and sleep go, for a private
// bus: each lock is the write end of a pipe, so a test sees it released when
// every copy is closed, and the test announces sleep and wake.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override {
        if (readEnd >= 0)
            ::close(readEnd);
    }
    QStringList arguments;
    int readEnd = -1;

    bool released() const {
        pollfd poller {readEnd, POLLIN, 0};
        return ::poll(&poller, 1, 0) == 1 && (poller.revents & (POLLHUP | POLLIN));
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        arguments = {what, who, why, mode};
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        readEnd = ends[0];
        const QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }

Q_SIGNALS:
    void PrepareForSleep(bool start);
};
