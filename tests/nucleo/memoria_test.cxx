// How much memory a load may take: the smallest room every limit leaves
// (cgroups v1 and v2, the address space, the data segment, what the system
// has), read from a system of files made for each case, and from the
// running one.
#include "nucleo/memoria.h"
#include "support/archivos.h"
#include "support/carpeta.h"
#include "support/grupos.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <limits>
#include <map>
#include <string>

namespace {

// The shift is done in int, but the constant is 64 bits wide, so products such as 200 * MB are
// worked out in 64 bits.
constexpr std::uint64_t MB = 1 << 20;
// Stands for "no limit" in the address space and data arguments, the same value getrlimit gives
// for an unlimited resource.
constexpr std::uint64_t ninguno = RLIM_INFINITY;
// /proc/self/statm counts in pages, while the limits are in bytes. Taking the page size from the
// running system keeps the expected values right with pages of any size.
const std::uint64_t pagina = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

// A mountinfo line: the fifth field is the mount point, and the type comes after the lone dash.
// The cases put their cgroup files under that mount point, so the two must agree.
const std::string montajeV2 = "41 31 0:38 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
// In v1 each controller may have a hierarchy of its own, named in the last field. The cpu line
// comes first on purpose or not, but no case has files under it: a reader that took the first
// cgroup line would find no limit.
const std::string montajeV1 =
    "32 31 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";
// 8388608 kB is 8 GB, more than any room expected in the cases that use it, so there the limit
// under test decides the result.
const std::string meminfoAmplia = "MemTotal: 99999999 kB\nMemAvailable: 8388608 kB\nSwapFree: 0 kB\n";

// What `medir` returns in a child process of its own, whose limits and
// cgroup it may change; empty when the child does not get to say it.
template <std::size_t N>
std::optional<std::array<std::uint64_t, N>> enUnHijo(const std::function<std::array<std::uint64_t, N>()>& medir) {
  int tubo[2];
  if (pipe(tubo) != 0) return std::nullopt;
  const pid_t hijo = fork();
  if (hijo < 0) return std::nullopt;
  if (hijo == 0) {
    close(tubo[0]);
    const std::array<std::uint64_t, N> medido = medir();
    _exit(write(tubo[1], medido.data(), sizeof medido) == sizeof medido ? 0 : 1);
  }
  close(tubo[1]);
  std::array<std::uint64_t, N> medido {};
  const ssize_t leidos = read(tubo[0], medido.data(), sizeof medido);
  close(tubo[0]);
  int estado = -1;
  waitpid(hijo, &estado, 0);
  if (leidos != static_cast<ssize_t>(sizeof medido)) return std::nullopt;
  return medido;
}

class Memoria : public CarpetaDePrueba {
 protected:
  // A system of these files, each path under the test's folder.
  std::string sistema(const std::map<std::string, std::string>& archivos) {
    // The counter goes up before each use, giving raiz1, raiz2 and so on, so no case sees files
    // left by the one before. With an empty map the loop makes nothing, and the root itself does
    // not exist.
    const std::string raiz = carpeta + "/raiz" + std::to_string(++sistemas);
    for (const auto& [ruta, bytes] : archivos) {
      // The paths begin with a slash, so they are joined as strings: the path operator / would
      // drop the root before an absolute path.
      std::filesystem::create_directories(std::filesystem::path(raiz + ruta).parent_path());
      escribir(raiz + ruta, bytes);
    }
    return raiz;
  }
  int sistemas = 0;
};

TEST_F(Memoria, TheSmallestRoomOfEveryLimitCounts) {
  const std::string statm = "1000 500 100 10 0 300 0\n";  // 1000 pages mapped, 300 of data
  struct Caso {
    const char* que;
    std::map<std::string, std::string> archivos;
    std::uint64_t espacio, datos, libreEnMonticulo, esperado;
  } casos[] = {
      {"available memory and free swap", {{"/proc/meminfo", "MemAvailable: 1048576 kB\nSwapFree: 262144 kB\n"}},
       ninguno, ninguno, 0, 1280 * MB},
      {"no file sets no limit", {}, ninguno, ninguno, 0, std::numeric_limits<std::uint64_t>::max()},
      {"a cgroup v2 and the cgroups above it",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a/b\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/a/b/memory.max", "max\n"}, {"/sys/fs/cgroup/a/b/memory.current", "400000000\n"},
        {"/sys/fs/cgroup/a/memory.max", std::to_string(700 * MB) + "\n"},
        {"/sys/fs/cgroup/a/memory.current", std::to_string(650 * MB) + "\n"}},
       ninguno, ninguno, 0, 50 * MB},
      {"memory.high below memory.max",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/a/memory.max", std::to_string(900 * MB)},
        {"/sys/fs/cgroup/a/memory.high", std::to_string(300 * MB)},
        {"/sys/fs/cgroup/a/memory.current", std::to_string(100 * MB)}},
       ninguno, ninguno, 0, 200 * MB},
      {"a cgroup already over its limit",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/memory.max", "1000"}, {"/sys/fs/cgroup/a/memory.current", "5000"}},
       ninguno, ninguno, 0, 0},
      {"a cgroup v1 beside a v2 without limits",
       {{"/proc/self/mountinfo", montajeV1 + montajeV2},
        {"/proc/self/cgroup", "8:pids:/\n4:memory:/trabajo/uno\n0::/\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/memory/trabajo/uno/memory.limit_in_bytes", "9223372036854771712"},
        {"/sys/fs/cgroup/memory/trabajo/uno/memory.usage_in_bytes", std::to_string(MB)},
        {"/sys/fs/cgroup/memory/trabajo/memory.limit_in_bytes", std::to_string(64 * MB)},
        {"/sys/fs/cgroup/memory/trabajo/memory.usage_in_bytes", std::to_string(24 * MB)}},
       ninguno, ninguno, 0, 40 * MB},
      {"the address space limit", {{"/proc/self/statm", statm}, {"/proc/meminfo", meminfoAmplia}},
       1000 * pagina + 30 * MB, ninguno, 0, 30 * MB},
      {"freed memory the allocator holds counts as room", {{"/proc/self/statm", statm}, {"/proc/meminfo", meminfoAmplia}},
       1000 * pagina + 30 * MB, ninguno, 5 * MB, 35 * MB},
      {"and in a cgroup's room",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a\n"},
        {"/sys/fs/cgroup/a/memory.max", std::to_string(90 * MB)}, {"/sys/fs/cgroup/a/memory.current", std::to_string(40 * MB)}},
       ninguno, ninguno, 5 * MB, 55 * MB},
      {"the data limit", {{"/proc/self/statm", statm}, {"/proc/meminfo", meminfoAmplia}},
       ninguno, 300 * pagina + 20 * MB, 0, 20 * MB},
      {"every limit at once: the data limit is least",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a\n"}, {"/proc/self/statm", statm},
        {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/a/memory.max", std::to_string(90 * MB)}, {"/sys/fs/cgroup/a/memory.current", "0"}},
       1000 * pagina + 60 * MB, 300 * pagina + 45 * MB, 0, 45 * MB},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    EXPECT_EQ(memoriaLibre(sistema(caso.archivos), caso.espacio, caso.datos, caso.libreEnMonticulo),
              caso.esperado);
  }
}

// The real files read as they are written: some room, never more than the
// machine's memory and swap.
TEST_F(Memoria, TheRunningSystemLeavesSomeRoom) {
  std::ifstream meminfo("/proc/meminfo");
  std::uint64_t total = 0;
  for (std::string linea; std::getline(meminfo, linea);) {
    std::istringstream campos(linea);
    std::string clave;
    std::uint64_t kb = 0;
    if (campos >> clave >> kb && (clave == "MemTotal:" || clave == "SwapTotal:")) total += kb * 1024;
  }
  const std::uint64_t libre = memoriaLibre();
  EXPECT_GT(libre, 16 * MB);
  EXPECT_LE(libre, total);
}

#ifndef QUINDREL_ASAN
// A list of small rows just cleared leaves its memory in the allocator's
// bins; a larger allocation merges it into the free top of the heap, and
// the next free gives that back to the system. Under a limit of address
// space, the room found then is no more than the limit, and rows that fill
// most of it are all given memory. (Not under AddressSanitizer, which
// cannot start under such a limit.)
TEST_F(Memoria, MemoryJustFreedInSmallPiecesIsCountedOnce) {
  const auto medido = enUnHijo<3>([] {
    const rlimit limite {400 * MB, 400 * MB};
    if (setrlimit(RLIMIT_AS, &limite) != 0) return std::array<std::uint64_t, 3> {};
    // Two hundred megabytes of 48-byte pieces, each pointing at the next,
    // freed first to last as the editor's list clears its rows.
    void* primera = nullptr;
    void** ultima = &primera;
    for (std::uint64_t i = 0; i < 200 * MB / 48; ++i) {
      void** pieza = static_cast<void**>(malloc(40));
      if (!pieza) break;
      *pieza = nullptr;
      *ultima = pieza;
      ultima = pieza;
    }
    while (primera) {
      void* siguiente = *static_cast<void**>(primera);
      free(primera);
      primera = siguiente;
    }
    // Volatile, so that the compiler keeps the allocation.
    void* volatile mayor = malloc(2048);
    const std::uint64_t libre = memoriaLibre();
    free(mayor);
    // Nine tenths of that room taken again in the same pieces.
    std::uint64_t dadas = 0;
    const std::uint64_t pedidas = libre / 10 * 9 / 48;
    for (; dadas < pedidas; ++dadas) {
      void** pieza = static_cast<void**>(malloc(40));
      if (!pieza) break;
      *pieza = primera;
      primera = pieza;
    }
    return std::array<std::uint64_t, 3> {libre, dadas, pedidas};
  });
  ASSERT_TRUE(medido) << "the child did not say what it found";
  const auto [libre, dadas, pedidas] = *medido;
  EXPECT_GT(libre, 100 * MB);
  EXPECT_LE(libre, 400 * MB);
  EXPECT_EQ(dadas, pedidas) << "memory said to be there was refused";
}
#endif

// In a memory cgroup of its own with a limit of 200 MB, the room a
// process finds is what that limit leaves: read in bytes, whichever of
// the cgroup's versions the machine has. (Skipped where no cgroup can be
// made.)
TEST_F(Memoria, InACgroupOfItsOwnTheRoomIsWhatItsLimitLeaves) {
  const Grupo grupo = grupoNuevo("quindrel-memoria-" + std::to_string(getpid()));
  if (grupo.carpeta.empty()) GTEST_SKIP() << "no memory cgroup can be made here (needs root and a writable hierarchy)";
  std::ofstream(grupo.carpeta + "/" + grupo.limite) << 200 * MB;
  const auto medido = enUnHijo<1>([&grupo] {
    std::ofstream(grupo.carpeta + "/cgroup.procs") << getpid() << std::flush;
    return std::array<std::uint64_t, 1> {memoriaLibre()};
  });
  rmdir(grupo.carpeta.c_str());
  ASSERT_TRUE(medido) << "the child did not say what it found";
  const std::uint64_t libre = (*medido)[0];
  // What the child uses in the cgroup is little; the allocator's freed
  // memory counts as room besides.
  EXPECT_GT(libre, 150 * MB);
  EXPECT_LE(libre, 200 * MB + 64 * MB);
}

// Room is what the cgroups' limits leave once the page cache the kernel can
// take back is counted out, and a small map needs only the room it takes.
TEST_F(Memoria, ReclaimablePageCacheIsRoomAndMountPointsAreDecoded) {
  const struct {
    const char* que;
    std::map<std::string, std::string> archivos;
    std::uint64_t esperado;
  } casos[] = {
      {"v2: a cgroup full of its page cache, active and inactive",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/a/memory.max", std::to_string(150 * MB)},
        {"/sys/fs/cgroup/a/memory.current", std::to_string(149 * MB)},
        {"/sys/fs/cgroup/a/memory.stat", "anon 10485760\nfile 140000000\nactive_file 1048576\ninactive_file " +
                                             std::to_string(120 * MB) + "\n"}},
       122 * MB},
      {"v2: 170 MB of active page cache in 200 MB counts; what is yet to be written does not",
       {{"/proc/self/mountinfo", montajeV2}, {"/proc/self/cgroup", "0::/a\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/a/memory.max", std::to_string(200 * MB)},
        {"/sys/fs/cgroup/a/memory.current", std::to_string(190 * MB)},
        {"/sys/fs/cgroup/a/memory.stat", "active_file " + std::to_string(170 * MB) + "\ninactive_file " +
                                             std::to_string(10 * MB) + "\nfile_dirty " + std::to_string(5 * MB) +
                                             "\nfile_writeback " + std::to_string(5 * MB) + "\n"}},
       180 * MB},
      {"v1: total_active_file counts, total_dirty and total_writeback do not",
       {{"/proc/self/mountinfo", montajeV1}, {"/proc/self/cgroup", "4:memory:/c\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/memory/c/memory.limit_in_bytes", std::to_string(100 * MB)},
        {"/sys/fs/cgroup/memory/c/memory.usage_in_bytes", std::to_string(100 * MB)},
        {"/sys/fs/cgroup/memory/c/memory.stat", "total_active_file " + std::to_string(30 * MB) +
                                                    "\ntotal_inactive_file " + std::to_string(30 * MB) +
                                                    "\ntotal_dirty " + std::to_string(6 * MB) + "\ntotal_writeback " +
                                                    std::to_string(4 * MB) + "\n"}},
       50 * MB},
      // Without /proc, the root of the hierarchy: a container's own cgroup.
      {"without /proc: a v2 root", {{"/sys/fs/cgroup/memory.max", std::to_string(60 * MB)},
                                    {"/sys/fs/cgroup/memory.current", std::to_string(10 * MB)}},
       50 * MB},
      {"without /proc: a v1 root", {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", std::to_string(64 * MB)},
                                    {"/sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(24 * MB)}},
       40 * MB},
      {"v1: total_inactive_file counts, inactive_file (this cgroup alone) does not",
       {{"/proc/self/mountinfo", montajeV1}, {"/proc/self/cgroup", "4:memory:/c\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/cgroup/memory/c/memory.limit_in_bytes", std::to_string(100 * MB)},
        {"/sys/fs/cgroup/memory/c/memory.usage_in_bytes", std::to_string(100 * MB)},
        {"/sys/fs/cgroup/memory/c/memory.stat",
         "inactive_file 1048576\ntotal_inactive_file " + std::to_string(60 * MB) + "\n"}},
       60 * MB},
      {"a hierarchy mounted at a path with a blank",
       {{"/proc/self/mountinfo", "41 31 0:38 / /sys/fs/mi\\040cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/a\n"}, {"/proc/meminfo", meminfoAmplia},
        {"/sys/fs/mi cgroup/a/memory.max", std::to_string(50 * MB)}, {"/sys/fs/mi cgroup/a/memory.current", "0"}},
       50 * MB},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    EXPECT_EQ(memoriaLibre(sistema(caso.archivos), ninguno, ninguno, 0), caso.esperado);
  }
}

}  // namespace
