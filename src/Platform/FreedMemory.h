#pragma once

#include <QImage>

// Hands the memory the process has freed back to the system. The allocator
// otherwise keeps freed blocks (in every thread's arena) for reuse, so the
// buffers of a closed video encoder would stay resident.
void returnFreedMemoryToSystem();

// Asks the kernel to take back the pages of program code and read-only data
// that no other process shares, such as the code that drew a window once
// the window is given up, and unmaps the program's and its libraries' code
// pages that other processes share (they stay in memory for those). A page
// used again is mapped again from the kernel's cache or read back from its
// file. Everything the program wrote is left alone. Walks every mapping:
// not for the window's thread.
void returnUnsharedCodeToSystem();

// Whether no window is there to need the program's code (the closed window
// was given up): set then, cleared when a window is built again.
void setCodeNeededByWindow(bool needed);
// After work done once in a while, such as closing a segment and starting
// the next one's encoder (about 5 MiB of code only that touches): hands the
// code back as returnUnsharedCodeToSystem() does, while no window needs it.
// Walks every mapping: not for the window's thread.
void returnCodeOfOccasionalWork();

// Keeps the allocator to two pools of memory for all threads. By default
// each of the program's two dozen threads may get a pool of its own, and
// what one pool frees stays with it for that thread's reuse: recording busy
// content with the window closed, that held about 16 MiB more. Call it at the
// start of main(), before any thread exists; a limit set in the environment
// (MALLOC_ARENA_MAX, GLIBC_TUNABLES) is kept.
void limitAllocatorPools();

// An image whose memory the kernel may back with 2 MB pages when it is that
// large: otherwise the first touch of each 4 kB page faults on its own,
// about 750 faults for a 1200×650 picture, tens of milliseconds on a
// virtual machine. Null when no memory could be had.
QImage newImageInLargePages(QSize size, QImage::Format format);
