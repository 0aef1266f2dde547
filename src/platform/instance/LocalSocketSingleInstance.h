#pragma once

#include "platform/instance/SingleInstance.h"

#include <chrono>
#include <memory>

class FileOps;
class InstanceLock;

// The single instance that needs no session bus: the instance lock decides
// which process is the primary, and the primary serves a Unix socket,
// "murmurscribe/instance-<digits>.sock" under a runtime folder of this
// user's (mode 0700), where a second launch hands over its request. The
// socket is named by the lock's state folder, so instances of different
// state folders in one runtime folder each have their own. Each side talks
// only to a peer of the same user (SO_PEERCRED).
//
// One request per connection: a 4-byte big-endian length, then at most
// kMaxRequestBytes of JSON, {"request":"activate"} or
// {"request":"open","paths":[absolute paths]}; the primary answers one byte
// once it has delivered the request. A request whose sender stopped waiting
// before the primary read it is dropped, so a launch that reported failure
// is not acted on later. GUI thread, except forwardToPrimary, which a second
// launch may call from any thread; it blocks for at most kAnswerTimeout.
class LocalSocketSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRequestBytes = 1 << 20;
    // As long as the session bus hand-over waits: a primary busy starting up
    // answers within it, and a second launch never looks hung.
    static constexpr std::chrono::milliseconds kAnswerTimeout{3000};
    static constexpr QStringView kFolderName = u"murmurscribe";

    // From taking the lock to serving the socket a primary only opens its
    // settings and builds the application object.
    static constexpr std::chrono::milliseconds kPrimaryServesWithin{1000};

    // How long a hand-over waits; tests on a loaded machine widen them.
    struct Waits {
        std::chrono::milliseconds answer = kAnswerTimeout;
        std::chrono::milliseconds primaryServes = kPrimaryServesWithin;
    };

    // `runtimeRoot` is $XDG_RUNTIME_DIR or another folder of this user's alone;
    // the socket's folder is made in it.
    LocalSocketSingleInstance(InstanceLock& lock, FileOps& files, const QString& runtimeRoot,
                              QObject* parent = nullptr);
    LocalSocketSingleInstance(InstanceLock& lock, FileOps& files, const QString& runtimeRoot, Waits waits,
                              QObject* parent = nullptr);
    ~LocalSocketSingleInstance() override;

    // False when another process holds the lock. The holder serves the
    // socket, replacing the file a primary that died left behind; without a
    // usable lock the process runs alone and serves nothing (logged).
    bool claim() override;
    bool forwardToPrimary(const QStringList& fileURIs) override;
    bool forwardActionToPrimary(const QString& actionId) override;
    // Removes the socket file while the lock is still this process's, so
    // that a file of a later primary is never touched.
    void stopServing() override;

    bool holdsLock() const;
    bool isServing() const;
    QString socketPath() const;
    // The socket of the instance whose lock is in `stateFolder`:
    // "murmurscribe/instance-<16 hex digits>.sock" in `runtimeRoot`, the
    // digits the start of the SHA-256 of the folder's canonical path (so a
    // folder reached through a link has the same socket).
    static QString socketPathFor(const QString& runtimeRoot, const QString& stateFolder);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
