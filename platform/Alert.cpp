#include "platform/Alert.h"

#include <cstdio>
#include <mutex>

namespace zuno {

namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& Handler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

} // namespace

void showTestAlert(std::string text) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = Handler();
    }
    // Called outside the lock, so a handler may replace itself or raise another alert.
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void SetAlertHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    Handler() = std::move(handler);
}

} // namespace zuno
