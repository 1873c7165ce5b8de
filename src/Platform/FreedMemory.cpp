#include "Platform/FreedMemory.h"

#include <malloc.h>

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}
