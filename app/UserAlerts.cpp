/*
 * Passes alerts from the thread that raises them to the frame that shows them, through a queue
 * under a lock.
 */
#include "app/UserAlerts.h"

#include "platform/Alert.h"
#include "ui/ModalPanel.h"

namespace ZunoCtrl {

void UserAlerts::Install() {
    zuno::SetAlertHandler([this](const std::string& text) { Post(text); });
    installed = true;
}

void UserAlerts::Uninstall() {
    // Makes a second call harmless, such as the destructor's after an explicit Uninstall.
    if (installed)
        zuno::SetAlertHandler(nullptr);
    installed = false;
}

UserAlerts::~UserAlerts() { Uninstall(); }

void UserAlerts::Post(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(text);
}

void UserAlerts::ShowPending() {
    std::deque<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Emptying the queue before building panels lets Post run meanwhile without blocking; its
        // text waits for the next call.
        texts.swap(pending);
    }
    for (const std::string& text : texts)
        ModalPanel::CreateModalPanel(text);
}

size_t UserAlerts::PendingCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

} // namespace ZunoCtrl
