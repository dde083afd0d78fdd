// The replaced global operator new (all its forms) and, with the GNU C
// library, malloc, calloc and realloc defined in the program itself, which
// takes them over from the C library for every shared library too. Each
// counts and then hands the request to the C library's own allocator.
#include "tests/scene/allocations.h"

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
// __GLIBC__ comes from the C library's headers, so this test has to stay below the includes; above
// them the macro could be undefined and malloc would go uncounted.
#define KVIRLAN_COUNT_MALLOC 1
#else
#define KVIRLAN_COUNT_MALLOC 0
#endif

#if KVIRLAN_COUNT_MALLOC
// The C library's own allocator, under the names it exports besides malloc.
extern "C" {
// Calling these names instead of malloc keeps the replacements below from calling themselves
// without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}
#endif

namespace {

// Constant-initialised, so allocations made by other static constructors are counted correctly. It
// only grows: freeing takes nothing off.
std::atomic<std::uint64_t> Count{0};

#if KVIRLAN_COUNT_MALLOC
// Goes past the malloc defined below, so that one operator new adds one to the count and not two.
void* SystemMalloc(std::size_t Size) {
    return __libc_malloc(Size);
}
#else
void* SystemMalloc(std::size_t Size) {
    return std::malloc(Size);
}
#endif

void* Allocate(std::size_t Size) {
    Count.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would take for exhausted memory and throw, so
    // an empty request asks for one byte.
    return SystemMalloc(Size == 0 ? 1 : Size);
}

void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) {
    Count.fetch_add(1, std::memory_order_relaxed);
    const auto Align = static_cast<std::size_t>(Alignment);
    void* Memory = nullptr;
    // posix_memalign accepts only powers of two that are multiples of the pointer size: with
    // 8-byte pointers an alignment of 4 is raised to 8, while 64 passes unchanged. It reports
    // failure by its result, not through errno.
    if (posix_memalign(&Memory, Align < sizeof(void*) ? sizeof(void*) : Align,
                       Size == 0 ? 1 : Size) != 0)
        return nullptr;
    return Memory;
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
// Each call counts as one request, even if the block shrinks or stays where it is.
void* realloc(void* Memory, std::size_t Size) {
    Count.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(Memory, Size);
}
}
#endif

void* operator new(std::size_t Size) {
    if (void* Memory = Allocate(Size))
        return Memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
    return operator new(Size);
}
// Goes to Allocate directly because failure must come back as null; an exception leaving a
// noexcept function would end the program.
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
    return Allocate(Size);
}
void* operator new(std::size_t Size, std::align_val_t Alignment) {
    if (void* Memory = AllocateAligned(Size, Alignment))
        return Memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    return operator new(Size, Alignment);
}
void* operator new(std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Alignment);
}
void* operator new[](std::size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(Size, Alignment);
}

// Memory from malloc and from posix_memalign alike is released by free, which ignores null, so
// every form of delete can share this body and drop its size or alignment.
void operator delete(void* Memory) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::size_t) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::size_t) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, const std::nothrow_t&) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, const std::nothrow_t&) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::align_val_t) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::align_val_t) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::size_t, std::align_val_t) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::size_t, std::align_val_t) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(Memory);
}

namespace kvirlan {

// Callers compare two readings, as nothing resets the count. Relaxed order keeps the total exact
// but orders no other memory between threads.
std::uint64_t AllocationCount() {
    return Count.load(std::memory_order_relaxed);
}

// Fixed at compile time; when false, the count holds operator new alone.
bool CountsMalloc() {
    return KVIRLAN_COUNT_MALLOC != 0;
}

} // namespace kvirlan
