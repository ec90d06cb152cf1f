#pragma once

// glibc gives each thread that allocates a malloc arena of its own, up to
// eight per core, each reserving 64 MiB of address space that stays after
// the thread ends: an address-space limit counts it, and no budget sees it.
// Two arenas keep the main thread apart from all the others, who allocate
// seldom (a table or a list that grows). A process sets this once, at its
// start before its threads: the program and each of its tools, never the
// engine.
void UseFewMallocArenas();
