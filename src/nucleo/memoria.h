// How much memory a load may still take, so that it stops before the
// system refuses the circuit list an allocation.
#ifndef QUINDREL_NUCLEO_MEMORIA_H
#define QUINDREL_NUCLEO_MEMORIA_H

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes the process may still take before a limit stops it: the least room
// left in its memory cgroup and every cgroup above it (v2: memory.max and
// memory.high; v1: memory.limit_in_bytes; without /proc/self/cgroup, the
// cgroup under /sys/fs/cgroup whose cgroup.procs lists the process, else
// the hierarchy's root), the page cache the kernel can
// take back counted as room, under its limits of address
// space and of data (`limiteEspacio`, `limiteDatos`, RLIM_INFINITY for
// none) beside what /proc/self/statm says it uses, and in the system's
// available memory and free swap; plus `libreEnMonticulo`, the freed memory
// the allocator holds for reuse, which every one of those already counts
// as used. The files are read under `raiz` ("/" on the running system). A
// file that is missing or unreadable sets no limit.
std::uint64_t memoriaLibre(const std::string& raiz, std::uint64_t limiteEspacio,
                           std::uint64_t limiteDatos, std::uint64_t libreEnMonticulo);
// The same for this process now; without /proc/meminfo, within what
// sysinfo() says is free.
std::uint64_t memoriaLibre();

// Where a load asks how much memory is left: memoriaLibre, unless a test
// puts another answer in its place.
extern std::uint64_t (*memoriaParaCargar)();

#if defined(__SANITIZE_ADDRESS__)
#define QUINDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUINDREL_ASAN 1
#endif
#endif

// Bytes the circuit list takes for a row of this many bytes: its line
// record with the text after it, rounded up to the allocator's 16-byte
// steps (measured at 64 bytes for rows of up to 16 bytes, 1,072 for 1,023);
// AddressSanitizer's guard zones about double it.
constexpr std::uint64_t costeDeFila(std::size_t bytes) {
#ifdef QUINDREL_ASAN
  return 2 * (64 + (bytes + 15) / 16 * 16);
#else
  return 64 + (bytes + 15) / 16 * 16;
#endif
}

#endif
