// The replaced global operator new (all its forms) and, with the GNU C
// library, malloc, calloc and realloc defined in the program itself, which
// takes them over from the C library for every shared library too. Each
// counts and then hands the request to the C library's own allocator.
//
// A block from operator new carries its size just before the address it
// hands out, so that delete knows how many bytes leave the heap.
#include "tests/support/heap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// The sanitizers bring allocators of their own, which must stay in charge.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVIRLAN_SANITIZED_ALLOCATOR
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVIRLAN_SANITIZED_ALLOCATOR
#endif
#if defined(__GLIBC__) && !defined(KVIRLAN_SANITIZED_ALLOCATOR)
#define KVIRLAN_COUNT_MALLOC 1
#else
#define KVIRLAN_COUNT_MALLOC 0
#endif

#if KVIRLAN_COUNT_MALLOC
// The C library's own allocator, under the names it exports besides malloc.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}
#endif

namespace {

std::atomic<std::uint64_t> Count{0};
std::atomic<std::size_t> Alive{0};
std::atomic<std::size_t> Peak{0};

// The room in front of a plain block: its size, kept at the strictest
// fundamental alignment so that the address handed out keeps it too.
constexpr std::size_t Header = alignof(std::max_align_t);

void* SystemMalloc(std::size_t Size) {
#if KVIRLAN_COUNT_MALLOC
    return __libc_malloc(Size);
#else
    return std::malloc(Size);
#endif
}

// Room in front of a block of the given alignment: at least the header,
// and a whole multiple of the alignment.
std::size_t Front(std::size_t Alignment) {
    return std::max(Header, Alignment);
}

void* Allocate(std::size_t Size, std::size_t Alignment) noexcept {
    Count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t Room = Front(Alignment);
    void* Block =
        Alignment <= Header
            ? SystemMalloc(Room + Size)
            : std::aligned_alloc(Alignment, (Room + Size + Alignment - 1) / Alignment * Alignment);
    if (!Block)
        return nullptr;
    char* Memory = static_cast<char*>(Block) + Room;
    *reinterpret_cast<std::size_t*>(Memory - sizeof(std::size_t)) = Size;
    const std::size_t Now = Alive.fetch_add(Size) + Size;
    std::size_t Seen = Peak.load();
    while (Now > Seen && !Peak.compare_exchange_weak(Seen, Now)) {
    }
    return Memory;
}

void Release(void* Pointer, std::size_t Alignment) noexcept {
    if (!Pointer)
        return;
    char* Memory = static_cast<char*>(Pointer);
    Alive.fetch_sub(*reinterpret_cast<std::size_t*>(Memory - sizeof(std::size_t)));
    std::free(Memory - Front(Alignment));
}

void* AllocateOrThrow(std::size_t Size, std::size_t Alignment) {
    if (void* Memory = Allocate(Size, Alignment))
        return Memory;
    throw std::bad_alloc();
}

constexpr std::size_t Plain = alignof(std::max_align_t);

std::size_t Of(std::align_val_t Alignment) {
    return static_cast<std::size_t>(Alignment);
}

} // namespace

#if KVIRLAN_COUNT_MALLOC
extern "C" {
void* malloc(std::size_t Size) {
    Count.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(Size);
}
void* calloc(std::size_t N, std::size_t Size) {
    Count.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(N, Size);
}
void* realloc(void* Memory, std::size_t Size) {
    Count.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(Memory, Size);
}
}
#endif

void* operator new(std::size_t Size) {
    return AllocateOrThrow(Size, Plain);
}
void* operator new[](std::size_t Size) {
    return AllocateOrThrow(Size, Plain);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size, Plain);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size, Plain);
}
void* operator new(std::size_t Size, std::align_val_t Alignment) {
    return AllocateOrThrow(Size, Of(Alignment));
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    return AllocateOrThrow(Size, Of(Alignment));
}
void* operator new(std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return Allocate(Size, Of(Alignment));
}
void* operator new[](std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return Allocate(Size, Of(Alignment));
}

void operator delete(void* Memory) noexcept {
    Release(Memory, Plain);
}
void operator delete[](void* Memory) noexcept {
    Release(Memory, Plain);
}
void operator delete(void* Memory, std::size_t) noexcept {
    Release(Memory, Plain);
}
void operator delete[](void* Memory, std::size_t) noexcept {
    Release(Memory, Plain);
}
void operator delete(void* Memory, const std::nothrow_t&) noexcept {
    Release(Memory, Plain);
}
void operator delete[](void* Memory, const std::nothrow_t&) noexcept {
    Release(Memory, Plain);
}
void operator delete(void* Memory, std::align_val_t Alignment) noexcept {
    Release(Memory, Of(Alignment));
}
void operator delete[](void* Memory, std::align_val_t Alignment) noexcept {
    Release(Memory, Of(Alignment));
}
void operator delete(void* Memory, std::size_t, std::align_val_t Alignment) noexcept {
    Release(Memory, Of(Alignment));
}
void operator delete[](void* Memory, std::size_t, std::align_val_t Alignment) noexcept {
    Release(Memory, Of(Alignment));
}
void operator delete(void* Memory, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    Release(Memory, Of(Alignment));
}
void operator delete[](void* Memory, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    Release(Memory, Of(Alignment));
}

namespace kvirlan::tests {

std::uint64_t AllocationCount() {
    return Count.load(std::memory_order_relaxed);
}

bool CountsMalloc() {
    return KVIRLAN_COUNT_MALLOC != 0;
}

THeapPeak::THeapPeak() : Base(Alive.load()) {
    Peak.store(Base);
}

std::size_t THeapPeak::Bytes() const {
    const std::size_t Highest = Peak.load();
    return Highest - std::min(Base, Highest);
}

} // namespace kvirlan::tests
