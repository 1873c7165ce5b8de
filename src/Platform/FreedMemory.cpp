#include "Platform/FreedMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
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
