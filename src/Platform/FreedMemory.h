#pragma once

#include <QImage>

// Hands the memory the process has freed back to the system. The allocator
// otherwise keeps freed blocks (in every thread's arena) for reuse, so the
// buffers of a closed video encoder would stay resident.
void returnFreedMemoryToSystem();

// An image whose memory the kernel may back with 2 MB pages when it is that
// large: otherwise the first touch of each 4 kB page faults on its own,
// about 750 faults for a 1200×650 picture, tens of milliseconds on a
// virtual machine. Null when no memory could be had.
QImage newImageInLargePages(QSize size, QImage::Format format);
