#pragma once

// The local API server as the shell drives it. The API subsystem implements
// it; the null has no server to start or stop.
class LocalApiControl {
public:
    virtual ~LocalApiControl() = default;
    // Starts the server when "localAPIEnabled" is on, stops it otherwise.
    virtual void configure() = 0;
    // Stops the server and removes its discovery file; waits until done.
    // Safe when the server is not running.
    virtual void shutdown() = 0;
};

class NullLocalApiControl final : public LocalApiControl {
public:
    void configure() override {}
    void shutdown() override {}
};
