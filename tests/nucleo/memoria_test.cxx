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

#include <filesystem>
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

// Makes the small file trees that memoriaLibre is given as its root, so that it reads /proc and
// /sys from below the test's folder.
class MemoriaLibre : public CarpetaDePrueba {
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

// Each result is the least of what the limits leave. With 700 MB allowed and 650 used in /a, and
// "max" in /a/b, 50 MB are left, although the inner cgroup sets no limit. With a cgroup leaving 90
// MB, the address space 60 and the data segment 45, the answer is 45. Use above a limit gives 0,
// not a wrapped unsigned number.
TEST_F(MemoriaLibre, TheSmallestRoomOfEveryLimitCounts) {
  // The first field is set against the address space limit and the sixth against the data limit.
  // The fields differ, so reading the wrong one changes the result.
  const std::string statm = "1000 500 100 10 0 300 0\n";  // 1000 pages mapped, 300 of data
  struct Caso {
    const char* que;
    std::map<std::string, std::string> archivos;
    // The first two are limits in bytes, or ninguno. The third is freed memory still held by the
    // allocator, which adds to the room: 90 MB allowed, 40 used and 5 held give 55.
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
TEST_F(MemoriaLibre, TheRunningSystemLeavesSomeRoom) {
  std::ifstream meminfo("/proc/meminfo");
  std::uint64_t total = 0;
  for (std::string linea; std::getline(meminfo, linea);) {
    std::istringstream campos(linea);
    std::string clave;
    std::uint64_t kb = 0;
    // A line without a number after its name fails to parse and is passed over. The figures are in
    // kB of 1024 bytes.
    if (campos >> clave >> kb && (clave == "MemTotal:" || clave == "SwapTotal:")) total += kb * 1024;
  }
  const std::uint64_t libre = memoriaLibre();
  EXPECT_GT(libre, 16 * MB);
  // This also catches a reading that found no limit at all, since that gives the largest 64-bit
  // number.
  EXPECT_LE(libre, total);
}

// In a memory cgroup of its own with a limit of 200 MB, the room a
// process finds is what that limit leaves: read in bytes, whichever of
// the cgroup's versions the machine has. (Skipped where no cgroup can be
// made.)
TEST_F(MemoriaLibre, InACgroupOfItsOwnTheRoomIsWhatItsLimitLeaves) {
  // The process id in the name keeps runs at the same time from sharing a cgroup.
  const Grupo grupo = grupoNuevo("quindrel-memoria-" + std::to_string(getpid()));
  if (grupo.carpeta.empty()) GTEST_SKIP() << "no memory cgroup can be made here (needs root and a writable hierarchy)";
  // The temporary stream closes at the end of the statement, so the limit is set before the child
  // starts.
  std::ofstream(grupo.carpeta + "/" + grupo.limite) << 200 * MB;
  // The result is 8 bytes long and an exit status keeps only 8 bits, so it comes back through a
  // pipe.
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // The child moves itself in before it measures; the test process stays outside, free of the
    // limit.
    std::ofstream(grupo.carpeta + "/cgroup.procs") << getpid() << std::flush;
    const std::uint64_t libre = memoriaLibre();
    // _exit leaves without running the fixture's cleanup, which belongs to the parent.
    _exit(write(tubo[1], &libre, sizeof libre) == sizeof libre ? 0 : 1);
  }
  // With the parent's writing end closed, read returns at end of file if the child dies without
  // answering, instead of waiting forever.
  close(tubo[1]);
  std::uint64_t libre = 0;
  const ssize_t leidos = read(tubo[0], &libre, sizeof libre);
  close(tubo[0]);
  int estado = -1;
  // The child must be gone first: a cgroup that still holds a process cannot be removed.
  waitpid(hijo, &estado, 0);
  rmdir(grupo.carpeta.c_str());
  // Checked only after the cgroup is removed, so a failure here leaves none behind.
  ASSERT_EQ(leidos, static_cast<ssize_t>(sizeof libre));
  // What the child uses in the cgroup is little; the allocator's freed
  // memory counts as room besides.
  EXPECT_GT(libre, 150 * MB);
  // The extra 64 MB allow for freed memory in the heap the child inherits through fork.
  EXPECT_LE(libre, 200 * MB + 64 * MB);
}

// Room is what the cgroups' limits leave once the page cache the kernel can
// take back is counted out, and a small map needs only the room it takes.
TEST_F(MemoriaLibre, ReclaimablePageCacheIsRoomAndMountPointsAreDecoded) {
  const struct {
    const char* que;
    std::map<std::string, std::string> archivos;
    // Limit less use, plus active and inactive file cache, less dirty and writeback pages: 200 -
    // 190 + 170 + 10 - 5 - 5 = 180 MB in the second case. In the last, \040 in mountinfo is the
    // octal code of a blank.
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
    // No process limits and no freed heap, so the result depends on the case's files alone.
    EXPECT_EQ(memoriaLibre(sistema(caso.archivos), ninguno, ninguno, 0), caso.esperado);
  }
}

}  // namespace
