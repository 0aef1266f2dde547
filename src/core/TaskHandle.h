#pragma once

#include <stop_token>

// The handle of a piece of asynchronous work that others may cancel. The work
// checks isCancelled() (or watches the stop token) at its own points and ends
// as cancelled, changing nothing more. GUI thread unless the work says
// otherwise; the stop token itself is thread-safe.
class TaskHandle {
public:
    void cancel() { m_stop.request_stop(); }
    bool isCancelled() const { return m_stop.stop_requested(); }
    std::stop_token stopToken() const { return m_stop.get_token(); }

private:
    std::stop_source m_stop;
};
