#pragma once

// The local API server as the shell and the settings drive it. The API
// subsystem implements it; the null has no server to start or stop.
class LocalApiControl {
public:
    virtual ~LocalApiControl() = default;
    // Starts the server when "localAPIEnabled" is on, stops it otherwise.
    virtual void configure() = 0;
    // Stops the server and removes its discovery file; waits until done.
    // Safe when the server is not running.
    virtual void shutdown() = 0;
    // The switch was turned on: starts the server, when "localAPIEnabled" is
    // still on and it is not listening, on the server's own thread; returns
    // at once. Start failures reach only the log.
    virtual void enable() = 0;
    // The switch was turned off: stops the server on its own thread and
    // returns at once; "localAPIEnabled" stays as it is.
    virtual void disable() = 0;
    // This build has a server to start at all.
    virtual bool isAvailable() const { return true; }
};

class NullLocalApiControl final : public LocalApiControl {
public:
    void configure() override {}
    void shutdown() override {}
    void enable() override {}
    void disable() override {}
    bool isAvailable() const override { return false; }
};
