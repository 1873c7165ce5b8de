#include "Platform/FreedMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}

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
