/*
 * Caps glibc's malloc arenas for the whole process; arenas already created stay.
 */
#include "system/malloc_arenas.h"

#include <malloc.h>

void UseFewMallocArenas()
{
    mallopt(M_ARENA_MAX, 2);
}
