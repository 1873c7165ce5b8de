#pragma once

// Hands the memory the process has freed back to the system. The allocator
// otherwise keeps freed blocks (in every thread's arena) for reuse, so the
// buffers of a closed video encoder would stay resident.
void returnFreedMemoryToSystem();
