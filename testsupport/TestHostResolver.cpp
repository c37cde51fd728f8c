/*
 * Scripts name resolution for tests: the test stores a rule per host name, and lookup threads in
 * Resolve() read it and answer, fail or block. Rules, counters and the delay are shared under one
 * mutex. One condition variable serves both directions: a changed rule wakes blocked lookups, and
 * a started lookup wakes a test in WaitForLookups(). The scoped class puts such a resolver in
 * place and takes it out again.
 */
#include "testsupport/TestHostResolver.h"

#include <thread>

namespace ZunoCtrl::testsupport {

void TestHostResolver::Answer(const std::string& host, const std::string& numeric)
{
    std::lock_guard<std::mutex> lock(mutex);
    rules[host] = Rule{Rule::Kind::Answer, numeric, false};
    changed.notify_all();
}

void TestHostResolver::Fail(const std::string& host)
{
    std::lock_guard<std::mutex> lock(mutex);
    rules[host] = Rule{Rule::Kind::Fail, "", false};
    changed.notify_all();
}

void TestHostResolver::Hang(const std::string& host, const std::string& thenAnswer)
{
    std::lock_guard<std::mutex> lock(mutex);
    rules[host] = Rule{Rule::Kind::Hang, thenAnswer, false};
    changed.notify_all();
}

void TestHostResolver::Release(const std::string& host)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = rules.find(host);
    // The flag stays set, so later lookups of this name do not block either until Hang() stores a
    // fresh rule. A name without a rule is left alone.
    if (it != rules.end())
        it->second.released = true;
    changed.notify_all();
}

void TestHostResolver::ReleaseAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [name, rule] : rules)
        rule.released = true;
    changed.notify_all();
}

void TestHostResolver::AnswerEveryOtherName(const std::string& numeric)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Nobody is notified, because the wait conditions look at rules and lookups, not at this
    // answer.
    otherNames = numeric;
}

void TestHostResolver::SetDelay(std::chrono::milliseconds d)
{
    std::lock_guard<std::mutex> lock(mutex);
    delay = d;
}

int TestHostResolver::Lookups(const std::string& host) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = lookups.find(host);
    return it == lookups.end() ? 0 : it->second;
}

int TestHostResolver::TotalLookups() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return total;
}

int TestHostResolver::Hanging() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return hanging;
}

bool TestHostResolver::WaitForLookups(const std::string& host, int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
        auto it = lookups.find(host);
        return it != lookups.end() && it->second >= count;
    });
}

bool TestHostResolver::Resolve(const std::string& host, std::string& numericAddress)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before any delay or blocking, so WaitForLookups() reports lookups that have started,
    // not finished.
    ++lookups[host];
    ++total;
    changed.notify_all();
    if (delay.count() > 0) {
        const auto wait = delay;
        // Sleeping without the lock lets other lookups and the test go on. The rule is read only
        // afterwards, so one set during the delay still applies.
        lock.unlock();
        std::this_thread::sleep_for(wait);
        lock.lock();
    }
    auto it = rules.find(host);
    if (it == rules.end()) {
        numericAddress = otherNames;
        return !otherNames.empty();
    }
    if (it->second.kind == Rule::Kind::Hang) {
        ++hanging;
        changed.wait(lock, [&] {
            auto rule = rules.find(host);
            return rule == rules.end() || rule->second.kind != Rule::Kind::Hang || rule->second.released;
        });
        --hanging;
        changed.notify_all();
        // Read the rule again: an Answer or Fail stored during the wait also ends it and then
        // decides the result.
        it = rules.find(host);
        if (it == rules.end())
            return false;
    }
    if (it->second.kind == Rule::Kind::Fail || it->second.numeric.empty())
        return false;
    numericAddress = it->second.numeric;
    return true;
}

ScopedTestHostResolver::ScopedTestHostResolver() : resolver(std::make_shared<TestHostResolver>())
{
    zuno::SetHostResolver(resolver);
}

ScopedTestHostResolver::~ScopedTestHostResolver()
{
    resolver->ReleaseAll();
    zuno::SetHostResolver(nullptr);
}

} // namespace ZunoCtrl::testsupport
