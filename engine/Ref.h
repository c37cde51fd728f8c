#pragma once
// Reference counting for engine objects.
//
// Every engine object starts with one reference owned by whoever created it.
// The static `create` functions hand that reference to the autorelease pool
// (`autorelease()`), which the main loop drains once per frame; a node that was
// added to a parent in the meantime survives because the parent retained it.
#include <cstddef>
#include <utility>
#include <vector>

namespace zeng {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    // Drops one reference; deletes the object when none is left.
    void release();
    // Gives one reference to the current autorelease pool; returns this.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;

private:
    unsigned int _referenceCount = 1;
};

// Objects waiting for their deferred release. The pool is drained by the
// director at the end of every frame, and by tests whenever they like.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();

    void addObject(Ref* object);
    // Releases every object added so far (objects added while clearing are
    // kept for the next call).
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

// Retains the object for the lifetime of the holder (for members that must
// outlive a callback which could remove the object from its parent).
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : _p(p) { if (_p) _p->retain(); }
    RefPtr(const RefPtr& o) : _p(o._p) { if (_p) _p->retain(); }
    RefPtr(RefPtr&& o) noexcept : _p(o._p) { o._p = nullptr; }
    ~RefPtr() { if (_p) _p->release(); }
    RefPtr& operator=(RefPtr o) noexcept { std::swap(_p, o._p); return *this; }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }
    void reset(T* p = nullptr) { RefPtr(p).swapWith(*this); }

private:
    void swapWith(RefPtr& o) { std::swap(_p, o._p); }
    T* _p = nullptr;
};

} // namespace zeng
