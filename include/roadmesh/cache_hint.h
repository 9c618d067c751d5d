// The one cache hint of every layer: a read of the memory at p is coming,
// so the line is fetched while other work goes on, and a loop over many
// keys of a large table (or the next node, the next edge a search takes)
// waits for memory for several reads at once instead of one after another.
#pragma once

namespace roadmesh {

inline void prefetch_line(const void* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // An asm statement rather than __builtin_prefetch, which GCC removes
    // from a loop that does nothing else.
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#elif defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

}  // namespace roadmesh
