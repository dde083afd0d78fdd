/*
 * Replaces the global operator new and delete with forms over malloc and free that keep a running
 * total of the requested bytes and the highest total reached. Each form of new here goes through
 * Allocate and each form of delete through Release, so a block from one form can be given back
 * through another. THeapPeak starts a measurement by setting the peak to the current total, and
 * Bytes reads the rise since then. There is one peak for the whole process, so a second THeapPeak
 * restarts the measurement of the first.
 */
#include "tests/engine/heap_counter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Every block carries its size in a header of the strictest fundamental
// alignment, so that delete knows what it gives back.
constexpr std::size_t Header = alignof(std::max_align_t);

std::atomic<std::size_t> Alive{0};
std::atomic<std::size_t> Peak{0};

void* Allocate(std::size_t Size) noexcept {
    void* Block = std::malloc(Size + Header);
    if (!Block)
        return nullptr;
    *static_cast<std::size_t*>(Block) = Size;
    // fetch_add returns the total before the addition, hence the second Size. The header's own
    // bytes are not counted.
    const std::size_t Now = Alive.fetch_add(Size) + Size;
    std::size_t Seen = Peak.load();
    // A failed exchange reloads Seen, so the loop ends once this total, or a higher one from
    // another thread, is stored.
    while (Now > Seen && !Peak.compare_exchange_weak(Seen, Now)) {
    }
    return static_cast<char*>(Block) + Header;
}

void Release(void* Pointer) noexcept {
    if (!Pointer)
        return;
    void* Block = static_cast<char*>(Pointer) - Header;
    Alive.fetch_sub(*static_cast<std::size_t*>(Block));
    std::free(Block);
}

void* AllocateOrThrow(std::size_t Size) {
    if (void* Pointer = Allocate(Size))
        return Pointer;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t Size) {
    return AllocateOrThrow(Size);
}
void* operator new[](std::size_t Size) {
    return AllocateOrThrow(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size);
}
void operator delete(void* Pointer) noexcept {
    Release(Pointer);
}
void operator delete[](void* Pointer) noexcept {
    Release(Pointer);
}
void operator delete(void* Pointer, std::size_t) noexcept {
    Release(Pointer);
}
void operator delete[](void* Pointer, std::size_t) noexcept {
    Release(Pointer);
}
void operator delete(void* Pointer, const std::nothrow_t&) noexcept {
    Release(Pointer);
}
void operator delete[](void* Pointer, const std::nothrow_t&) noexcept {
    Release(Pointer);
}

namespace kvirlan::testing {

THeapPeak::THeapPeak() : Base(Alive.load()) {
    Peak.store(Base);
}

std::size_t THeapPeak::Bytes() const {
    // With Base 1000 and a peak reset to 600 by a later counter, this gives 600 - 600 = 0 instead
    // of wrapping around.
    return Peak.load() - std::min(Base, Peak.load());
}

} // namespace kvirlan::testing
