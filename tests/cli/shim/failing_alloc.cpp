// Loaded with LD_PRELOAD into kronvel-cli by the memory test: every allocation of at least
// KV_FAIL_ALLOC_FROM bytes fails, as it would on a machine out of memory, while the small ones
// of the program's start and of its messages succeed. The real allocator is glibc's own.

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::size_t Limit() {
    static const std::size_t limit = [] {
        const char* text = std::getenv("KV_FAIL_ALLOC_FROM");
        return text ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 0;
    }();
    return limit;
}

bool Refused(std::size_t size) {
    const std::size_t limit = Limit();
    if (limit == 0 || size < limit) return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    return Refused(size) ? nullptr : __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    return count != 0 && Refused(count * size) ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    return Refused(size) ? nullptr : __libc_realloc(block, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Refused(size) ? nullptr : __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    return Refused(size) ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (Refused(size)) return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
