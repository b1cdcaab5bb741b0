// Ownership without exceptions: objects and blocks from the allocator that
// answers null when memory is short (TryNew, TryAllocate), held by
// unique_ptr so that every way out of a function releases them, and the
// one singly linked list that owns its entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace zav {

bool TryAllocate(void*& p, size_t size);  // false (and p null) when memory is short
// The same for a block aligned beyond what TryAllocate gives; it is freed
// by the aligned operator delete (as plain delete of such a type does).
bool TryAllocateAligned(void*& p, size_t size, size_t align);
void ReleaseAndClear(void*& p, size_t size);
template <class T>
bool TryAllocate(T*& p, size_t size) {
    void* v = nullptr;
    bool ok = TryAllocate(v, size);
    p = static_cast<T*>(v);
    return ok;
}
template <class T>
void ReleaseAndClear(T*& p, size_t size) {
    void* v = p;
    ReleaseAndClear(v, size);
    p = nullptr;
}

// Builds an object in a block from TryAllocate; nullptr when memory is
// short. Such objects are destroyed with plain delete.
template <class T, class... Args>
T* TryNew(Args&&... args) {
    void* p = nullptr;
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        if (!TryAllocateAligned(p, sizeof(T), alignof(T))) return nullptr;
    } else {
        if (!TryAllocate(p, sizeof(T))) return nullptr;
    }
    return new (p) T(std::forward<Args>(args)...);
}

// Test seam: when set, asked before every allocation of this unit and of the
// archive codec; true makes that allocation fail as if memory were short.
using AllocationProbe = bool (*)(size_t size);
void SetAllocationProbe(AllocationProbe probe);

// An object built by TryNew; empty when memory is short.
template <class T, class... Args>
std::unique_ptr<T> TryMake(Args&&... args) {
    return std::unique_ptr<T>(TryNew<T>(std::forward<Args>(args)...));
}

// A block of bytes from TryAllocate, released with it.
struct BlockRelease {
    void operator()(uint8_t* p) const { ReleaseAndClear(p, 0); }
};
using Block = std::unique_ptr<uint8_t[], BlockRelease>;

// A block of `size` bytes; empty when memory is short.
inline Block TryBlock(size_t size) {
    uint8_t* p = nullptr;
    TryAllocate(p, size);
    return Block(p);
}

// The deleter of a unique_ptr that ends a piece of work rather than freeing
// memory: `stop(this)` with unique_ptr<T, CallOnRelease<T, &T::Stop>> calls
// Stop whichever way the scope is left.
template <class T, void (T::*Release)()>
struct CallOnRelease {
    void operator()(T* p) const { (p->*Release)(); }
};

// A singly linked list that owns its entries: an entry's `Next` is the
// entry behind it, Head the first and Tail the last. The list destroys its
// entries when it is cleared and when it goes.
template <class T>
class OwnedList {
public:
    T* Head = nullptr;
    T* Tail = nullptr;

    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { Clear(); }

    bool Empty() const { return Head == nullptr; }
    size_t Count() const {
        size_t n = 0;
        for (const T* e = Head; e != nullptr; e = e->Next) ++n;
        return n;
    }

    // Links the entry behind Tail and takes it over; answers it.
    T* Append(std::unique_ptr<T> entry) {
        T* e = entry.release();
        e->Next = nullptr;
        if (Tail != nullptr) Tail->Next = e; else Head = e;
        Tail = e;
        return e;
    }

    // Destroys every entry.
    void Clear() {
        DestroyChain(Head, nullptr);
        Head = Tail = nullptr;
    }

    // Destroys the entries from Head up to and including `last`; the one
    // behind it becomes Head.
    void DropThrough(T* last) {
        T* rest = last->Next;
        DestroyChain(Head, last);
        Head = rest;
        if (Head == nullptr) Tail = nullptr;
    }

    // Unlinks Head and hands it over (null when the list is empty).
    std::unique_ptr<T> TakeHead() {
        T* e = Head;
        if (e == nullptr) return nullptr;
        Head = e->Next;
        if (Head == nullptr) Tail = nullptr;
        e->Next = nullptr;
        return std::unique_ptr<T>(e);
    }

    // Destroys the entries behind `last`, which becomes Tail.
    void DropAfter(T* last) {
        DestroyChain(last->Next, nullptr);
        last->Next = nullptr;
        Tail = last;
    }

private:
    // Destroys the entries from `first` on, up to and including `last`
    // (to the end when `last` is null).
    static void DestroyChain(T* first, const T* last) {
        for (T* e = first; e != nullptr;) {
            T* next = e->Next;
            const bool end = e == last;
            delete e;
            if (end) break;
            e = next;
        }
    }
};

}  // namespace zav
