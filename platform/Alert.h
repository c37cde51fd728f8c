#pragma once
// Alerts to the user. Until an interface registers a handler, alerts go to standard error.
#include <functional>
#include <string>

namespace zuno {

void showTestAlert(std::string text);

// Installs who shows alerts (the interface); an empty function restores standard error.
void SetAlertHandler(std::function<void(const std::string&)> handler);

} // namespace zuno
