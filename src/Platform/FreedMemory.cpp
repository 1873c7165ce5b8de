#include "Platform/FreedMemory.h"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}

namespace {

// Whether the object's code was patched when it was loaded (text
// relocations): its read-only pages then hold what the loader wrote.
bool hasTextRelocations(const dl_phdr_info& object)
{
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        if (object.dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
                return true;
        }
    }
    return false;
}

// Unmaps the read-only segments of a loaded program file (the program, a
// library, a plugin) from the process. Pages another process maps stay in
// memory for it; ours are mapped again from the kernel's cache or the file
// when touched. The segments the loader wrote (relocated data) are writable
// ones and kept. Runs under the loader's lock, so no object is unloaded
// (and its addresses given to new memory) while its pages are let go.
int dropLoadedObjectPages(dl_phdr_info* object, size_t, void* pageSize)
{
    const bool mainProgram = object->dlpi_name == nullptr || object->dlpi_name[0] == '\0';
    const bool file = mainProgram || object->dlpi_name[0] == '/';
    if (!file || hasTextRelocations(*object))
        return 0;
    const auto page = *static_cast<const uintptr_t*>(pageSize);
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || segment.p_memsz == 0)
            continue;
        // Whole pages inside the segment only.
        const uintptr_t begin = (object->dlpi_addr + segment.p_vaddr + page - 1) & ~(page - 1);
        const uintptr_t end = (object->dlpi_addr + segment.p_vaddr + segment.p_filesz) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
    return 0;
}

} // namespace

void returnUnsharedCodeToSystem()
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, maps) > 0) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, permissions, &pathAt) != 3 || pathAt == 0)
            continue;
        const char* path = line + pathAt;
        // Files only, and only what cannot have been written: a writable
        // private page may hold the program's own changes. A deleted file
        // (shared memory among them) has no place to read a page back from.
        if (path[0] != '/' || permissions[0] != 'r' || permissions[1] == 'w' || std::strstr(path, " (deleted)"))
            continue;
        madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
    }
    std::free(line);
    std::fclose(maps);
    // What is left of the program's code is shared with other processes
    // (the same libraries): the kernel keeps those pages, but this process
    // need not keep them mapped.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    dl_iterate_phdr(dropLoadedObjectPages, const_cast<uintptr_t*>(&page));
}

namespace {
std::atomic<bool> codeNeededByWindow{true};
} // namespace

void setCodeNeededByWindow(bool needed)
{
    codeNeededByWindow.store(needed);
}

void returnCodeOfOccasionalWork()
{
    if (!codeNeededByWindow.load())
        returnUnsharedCodeToSystem();
}

void limitAllocatorPools()
{
    if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("GLIBC_TUNABLES"))
        return;
    mallopt(M_ARENA_MAX, 2);
}

QImage newImageInLargePages(QSize size, QImage::Format format)
{
    constexpr size_t largePage = size_t(2) << 20;
    const qsizetype bytesPerLine = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(std::max(0, size.height()));
    if (bytes < largePage)
        return QImage(size, format);
    void* buffer = nullptr;
    if (posix_memalign(&buffer, largePage, bytes) != 0)
        return {};
    madvise(buffer, bytes & ~(largePage - 1), MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(buffer), size.width(), size.height(), bytesPerLine, format,
                  [](void* memory) { std::free(memory); }, buffer);
}
