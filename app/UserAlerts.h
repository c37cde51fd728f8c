#pragma once
// Shows the framework's alerts (showTestAlert) to the user as modal messages.
// An alert may be raised on any thread; it is queued and shown on the interface
// thread by the next frame, one message box per alert, in the order raised.
#include <deque>
#include <mutex>
#include <string>

namespace ZunoCtrl {

class UserAlerts {
public:
    // Makes this object the framework's alert handler until Uninstall (or its
    // destruction). Interface thread.
    void Install();
    void Uninstall();
    ~UserAlerts();

    // Queues the text. Any thread; takes the queue's lock briefly.
    void Post(const std::string& text);
    // Shows every queued alert as a modal message. Interface thread, with a
    // running scene; takes the queue's lock only to take the texts out.
    void ShowPending();
    // Alerts waiting to be shown. Any thread.
    size_t PendingCount();

private:
    std::mutex mutex;
    std::deque<std::string> pending; // guarded by mutex
    bool installed = false;
};

} // namespace ZunoCtrl
