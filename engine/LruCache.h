#pragma once
// A map with a size limit that forgets the least recently used entry first.
// The engine keeps its rendered text, stretched nine-slice pictures and
// prepared copies in these. Not thread-safe: each cache belongs to one thread.
#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace zeng {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    // `onEvict` is called for every entry that leaves the cache (evicted,
    // erased or cleared), before it goes.
    explicit LruCache(size_t limit, std::function<void(const Key&, Value&)> onEvict = nullptr)
        : _limit(limit ? limit : 1), _onEvict(std::move(onEvict)) {}
    ~LruCache() { clear(); }
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The value, now the most recently used; null when absent.
    Value* find(const Key& key) {
        auto it = _map.find(key);
        if (it == _map.end()) return nullptr;
        _order.splice(_order.begin(), _order, it->second);
        return &it->second->second;
    }
    bool contains(const Key& key) const { return _map.count(key) != 0; }

    // Inserts or replaces; evicts the least recently used entries beyond the limit.
    Value& put(const Key& key, Value value) {
        auto it = _map.find(key);
        if (it != _map.end()) {
            if (_onEvict) _onEvict(it->second->first, it->second->second);
            it->second->second = std::move(value);
            _order.splice(_order.begin(), _order, it->second);
            return it->second->second;
        }
        while (_map.size() >= _limit) evictOldest();
        _order.emplace_front(key, std::move(value));
        _map.emplace(key, _order.begin());
        return _order.front().second;
    }

    void erase(const Key& key) {
        auto it = _map.find(key);
        if (it == _map.end()) return;
        if (_onEvict) _onEvict(it->second->first, it->second->second);
        _order.erase(it->second);
        _map.erase(it);
    }

    // Erases every entry for which `pred(key, value)` is true.
    template <typename Pred>
    void eraseIf(Pred pred) {
        for (auto it = _order.begin(); it != _order.end();) {
            if (pred(it->first, it->second)) {
                if (_onEvict) _onEvict(it->first, it->second);
                _map.erase(it->first);
                it = _order.erase(it);
            } else {
                ++it;
            }
        }
    }

    void clear() {
        if (_onEvict)
            for (auto& e : _order) _onEvict(e.first, e.second);
        _map.clear();
        _order.clear();
    }

    size_t size() const { return _map.size(); }
    size_t limit() const { return _limit; }

private:
    void evictOldest() {
        auto& last = _order.back();
        if (_onEvict) _onEvict(last.first, last.second);
        _map.erase(last.first);
        _order.pop_back();
    }

    using Entry = std::pair<Key, Value>;
    size_t _limit;
    std::function<void(const Key&, Value&)> _onEvict;
    std::list<Entry> _order;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> _map;
};

} // namespace zeng
