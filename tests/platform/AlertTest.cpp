/*
 * Checks where an alert's text ends up: on standard error with a newline added while the handler
 * is empty, otherwise in the handler alone. The handler is shared state that outlives a test, so
 * each test sets it first. Handlers here capture locals by reference and must be gone before those
 * locals are.
 */
#include "platform/Alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Alert, GoesToStandardErrorWithoutHandler) {
    zuno::SetAlertHandler({});
    testing::internal::CaptureStderr();
    zuno::showTestAlert("Multi Sender OnConnectionLost");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Multi Sender OnConnectionLost\n");
}

TEST(Alert, GoesToTheRegisteredHandlerOnly) {
    std::vector<std::string> shown;
    zuno::SetAlertHandler([&](const std::string& text) { shown.push_back(text); });
    testing::internal::CaptureStderr();
    zuno::showTestAlert("first");
    zuno::showTestAlert("second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second"}));

    // An empty handler restores standard error.
    zuno::SetAlertHandler({});
    testing::internal::CaptureStderr();
    zuno::showTestAlert("third");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "third\n");
    EXPECT_EQ(shown.size(), 2u);
}

TEST(Alert, HandlerMayReplaceItselfWhileShowing) {
    int calls = 0;
    zuno::SetAlertHandler([&](const std::string&) {
        ++calls;
        // Counting comes first, because replacing the handler may destroy the running closure and
        // its reference to calls.
        zuno::SetAlertHandler({});
    });
    testing::internal::CaptureStderr();
    zuno::showTestAlert("once");
    zuno::showTestAlert("then stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "then stderr\n");
    EXPECT_EQ(calls, 1);
}

} // namespace
