#pragma once
// A host resolver of the tests' own: it answers, fails or hangs on demand, name by
// name, and counts the lookups it was asked for. No name server is ever asked.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/UDPSender.h"

namespace ZunoCtrl::testsupport {

class TestHostResolver : public zuno::HostResolver {
public:
    // Lookups of `host` give `numeric` ("127.0.0.1", "::1").
    void Answer(const std::string& host, const std::string& numeric);
    // Lookups of `host` fail.
    void Fail(const std::string& host);
    // Lookups of `host` block until Release(host) or ReleaseAll(); then they give
    // `thenAnswer`, or fail when it is empty.
    void Hang(const std::string& host, const std::string& thenAnswer = "");
    void Release(const std::string& host);
    void ReleaseAll();
    // What names without a rule of their own get: failure (the start), or an answer.
    void AnswerEveryOtherName(const std::string& numeric);
    // Every lookup takes this long before it answers or fails (a name server's delay).
    void SetDelay(std::chrono::milliseconds delay);

    // Lookups of `host` started so far; of every name; blocked right now.
    int Lookups(const std::string& host) const;
    int TotalLookups() const;
    int Hanging() const;
    // Waits until `count` lookups of `host` have started; false on timeout.
    bool WaitForLookups(const std::string& host, int count, std::chrono::milliseconds timeout);

    // Lookup threads of the senders, several at once.
    bool Resolve(const std::string& host, std::string& numericAddress) override;

private:
    struct Rule {
        enum class Kind { Answer, Fail, Hang } kind = Kind::Fail;
        std::string numeric;
        bool released = false;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Rule> rules;
    std::string otherNames; // empty: they fail
    std::chrono::milliseconds delay{0};
    std::map<std::string, int> lookups;
    int total = 0;
    int hanging = 0;
};

// Installs a TestHostResolver for its lifetime; at the end releases every hanging
// lookup and restores the system's resolver.
class ScopedTestHostResolver {
public:
    ScopedTestHostResolver();
    ~ScopedTestHostResolver();
    ScopedTestHostResolver(const ScopedTestHostResolver&) = delete;
    ScopedTestHostResolver& operator=(const ScopedTestHostResolver&) = delete;

    TestHostResolver& operator*() const { return *resolver; }
    TestHostResolver* operator->() const { return resolver.get(); }
    const std::shared_ptr<TestHostResolver>& Shared() const { return resolver; }

private:
    std::shared_ptr<TestHostResolver> resolver;
};

} // namespace ZunoCtrl::testsupport
