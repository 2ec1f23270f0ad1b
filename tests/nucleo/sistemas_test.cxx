// Saves on the file systems a user meets: tmpfs, ext2 (no reserving of
// room), ext4, btrfs (copy on write), xfs (shared blocks), and a FUSE mount
// (bindfs, which stands in for NFS: no unnamed files, no rename flags). On
// each, a new map, one made through a dangling link, a replaced one and a
// hard-linked one, killed at every call of the way the save takes there;
// and on fusefat (no links, owners or modes), saves of every length.
#include "support/archivos.h"
#include "nucleo/escritura.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

namespace {


int orden(const std::string& linea) { return std::system((linea + " > /dev/null 2>&1").c_str()); }

struct Sistema {
  const char* nombre;
  // Mounts a file system of this kind at `punto`, using `carpeta` for what
  // it needs; empty on success, else what is missing.
  std::function<std::string(const std::string& carpeta, const std::string& punto)> montar;
};

void PrintTo(const Sistema& sistema, std::ostream* salida) { *salida << sistema.nombre; }

// A file system made by `mkfs` (its command line but the image) in an
// image of `tamano`, loop-mounted.
std::string imagen(const std::string& mkfs, const char* tamano, const std::string& carpeta, const std::string& punto) {
  const std::string archivo = carpeta + "/imagen";
  if (orden("truncate -s " + std::string(tamano) + " " + archivo) != 0 || orden(mkfs + " " + archivo) != 0)
    return mkfs + " failed";
  return orden("mount -o loop " + archivo + " " + punto) == 0 ? "" : "no loop device could be mounted";
}

const Sistema sistemas[] = {
    {"tmpfs",
     [](const std::string&, const std::string& punto) {
       return mount("quindrel", punto.c_str(), "tmpfs", 0, "size=64m") == 0 ? "" : "tmpfs cannot be mounted here";
     }},
    {"ext2", [](const std::string& c, const std::string& p) { return imagen("mkfs.ext2 -q -F", "64M", c, p); }},
    {"ext4", [](const std::string& c, const std::string& p) { return imagen("mkfs.ext4 -q -F", "64M", c, p); }},
    // Copy on write, compression, and the inode flags of both.
    {"btrfs", [](const std::string& c, const std::string& p) { return imagen("mkfs.btrfs -q -f", "128M", c, p); }},
    // Shared blocks (reflink) without copy on write of every write.
    {"xfs", [](const std::string& c, const std::string& p) { return imagen("mkfs.xfs -q -f", "300M", c, p); }},
    {"FUSE (bindfs)",
     [](const std::string& carpeta, const std::string& punto) {
       const std::string real = carpeta + "/real";
       std::filesystem::create_directory(real);
       if (access("/dev/fuse", R_OK | W_OK) != 0) return std::string("no /dev/fuse");
       return orden("bindfs " + real + " " + punto) == 0 ? std::string() : std::string("bindfs cannot mount");
     }},
};

class Sistemas : public ::testing::TestWithParam<Sistema> {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/quindrel-sistemas-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    carpeta = plantilla;
    punto = carpeta + "/montado";
    std::filesystem::create_directory(punto);
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const std::string falta = GetParam().montar(carpeta, punto);
    if (!falta.empty()) GTEST_SKIP() << GetParam().nombre << ": " << falta;
    montado = true;
  }
  void TearDown() override {
    if (montado && umount2(punto.c_str(), MNT_DETACH) != 0) orden("fusermount -u " + punto);
    std::error_code ignorado;
    std::filesystem::remove_all(carpeta, ignorado);
  }
  std::string carpeta, punto;
  bool montado = false;
};

std::size_t llamadas;
std::size_t matarEn;

TEST_P(Sistemas, KilledAtEveryCallTheMapIsOldOrNewAndNothingIsLeftButWhatTheWriterSays) {
  const std::string mapa = punto + "/nivel.txt", otro = punto + "/otro.txt";
  const std::string viejo = "2\n111111\n222222\n";
  std::string nuevo = "100000\n";
  for (int i = 0; i < 100000; ++i) nuevo += "987654\n";
  for (const char* forma : {"new", "dangling-link", "replaced", "hard-linked"}) {
    SCOPED_TRACE(forma);
    const bool nuevoMapa = std::strcmp(forma, "new") == 0 || std::strcmp(forma, "dangling-link") == 0;
    const std::string nombre = std::strcmp(forma, "dangling-link") == 0 ? punto + "/enlace.txt" : mapa;
    const auto preparar = [&] {
      for (const std::string& n : nombresEn(punto)) std::remove((punto + "/" + n).c_str());
      if (std::strcmp(forma, "dangling-link") == 0) {
        ASSERT_EQ(symlink("nivel.txt", nombre.c_str()), 0);
      }
      if (nuevoMapa) return;
      escribir(mapa, viejo);
      if (std::strcmp(forma, "hard-linked") == 0) {
        ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
      }
    };
    // The calls of a whole save, writes cut short so that kills land
    // mid-file too.
    preparar();
    llamadas = 0;
    antesDeLlamada = [](const char* llamada) {
      ++llamadas;
      return std::strcmp(llamada, "write") == 0 ? escrituraCorta : 0;
    };
    ASSERT_TRUE(escribirMapa(nombre.c_str(), nuevo)) << std::strerror(errno);
    antesDeLlamada = nullptr;
    ASSERT_EQ(leer(mapa), nuevo);
    const std::size_t total = llamadas;
    int antes = 0, despues = 0, mezclas = 0, dejados = 0;
    for (std::size_t k = 0; k <= total; ++k) {
      preparar();
      const pid_t hijo = fork();
      ASSERT_GE(hijo, 0);
      if (hijo == 0) {
        matarEn = k;
        llamadas = 0;
        antesDeLlamada = [](const char* llamada) {
          if (llamadas++ == matarEn) raise(SIGKILL);
          return std::strcmp(llamada, "write") == 0 ? escrituraCorta : 0;
        };
        escribirMapa(nombre.c_str(), nuevo);
        _exit(0);
      }
      waitpid(hijo, nullptr, 0);
      const std::string queda = leer(mapa);
      const bool esViejo = nuevoMapa ? !std::filesystem::exists(mapa) : queda == viejo;
      const bool esNuevo = queda == nuevo;
      (esViejo ? antes : esNuevo ? despues : mezclas) += 1;
      std::set<std::string> otros = nombresEn(punto);
      otros.erase("nivel.txt");
      otros.erase("otro.txt");
      otros.erase("enlace.txt");
      dejados += !otros.empty();
      SCOPED_TRACE("killed at call " + std::to_string(k));
      if (std::strcmp(forma, "hard-linked") == 0) {
        // In place: a kill mid-write leaves a mixed map, and the backup
        // beside it holding the old one.
        if (!esViejo && !esNuevo) {
          ASSERT_EQ(otros.size(), 1u);
          EXPECT_EQ(leer(punto + "/" + *otros.begin()), viejo);
        }
      } else {
        EXPECT_TRUE(esViejo || esNuevo) << "a mix of " << queda.size() << " bytes";
        for (const std::string& n : otros) EXPECT_EQ(n.rfind(".quindrel-guardando-", 0), 0u) << n;
      }
    }
    std::printf("%s, %s map: %zu kills: %d old, %d new, %d mixed, %d left other names\n", GetParam().nombre, forma,
                total + 1, antes, despues, mezclas, dejados);
  }
}

// In an append-only folder no name can be removed again: a save there
// makes none, and three saves leave the map alone in the folder.
TEST_P(Sistemas, AnAppendOnlyFolderGetsNoNewNames) {
  const std::string cerrada = punto + "/cerrada", mapa = cerrada + "/nivel.txt";
  std::filesystem::create_directory(cerrada);
  escribir(mapa, "1\n111111\n");
  if (orden("chattr +a " + cerrada) != 0) GTEST_SKIP() << GetParam().nombre << ": no append-only folders";
  for (const std::string nuevo : {"1\n222222\n", "2\n333333\n333333\n", "0\n"}) {
    EXPECT_TRUE(escribirMapa(mapa.c_str(), nuevo)) << std::strerror(errno);
    EXPECT_EQ(leer(mapa), nuevo);
  }
  EXPECT_EQ(nombresEn(cerrada), std::set<std::string>{"nivel.txt"});
  orden("chattr -a " + cerrada);
}

// A disk too full to write the map in place is too full to write the old
// bytes back, on a copy-on-write file system: the map then takes the
// backup's blocks (btrfs shares them), and where the file system cannot,
// the backup stays and the failure names it. Never a mixed map untold.
bool escribiendoElMapa;
int sinSitio(const char* llamada) {
  if (std::strcmp(llamada, "fallocate") == 0) escribiendoElMapa = true;  // the backup is written by now
  return escribiendoElMapa && std::strcmp(llamada, "write") == 0 ? ENOSPC : 0;
}

TEST_P(Sistemas, AFullDiskInPlaceNeverLeavesAMixedMapUntold) {
  const std::string mapa = punto + "/nivel.txt", otro = punto + "/otro.txt";
  const std::string viejo = "2\n111111\n222222\n";
  escribir(mapa, viejo);
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  escribiendoElMapa = false;
  antesDeLlamada = sinSitio;
  const Resultado hecho = escribirMapa(mapa.c_str(), "3\n333333\n444444\n555555\n");
  antesDeLlamada = nullptr;
  EXPECT_EQ(hecho.error, ENOSPC);
  EXPECT_EQ(leer(mapa), viejo);
  EXPECT_EQ(leer(otro), viejo);
  std::set<std::string> nombres = nombresEn(punto);
  for (const char* suyo : {"nivel.txt", "otro.txt", "lost+found"}) nombres.erase(suyo);
  const std::string sistema = GetParam().nombre;
  if (sistema == "btrfs" || sistema == "xfs") {
    EXPECT_EQ(hecho.copia, "");
    EXPECT_TRUE(nombres.empty());
  } else {
    ASSERT_EQ(nombres.size(), 1u);
    EXPECT_EQ(hecho.copia, std::filesystem::canonical(punto).string() + "/" + *nombres.begin());
    EXPECT_EQ(leer(hecho.copia), viejo);
  }
}

// The new map written whole, then lost to a failed flush, and the old bytes
// finding no room to go back: the map, longer than its backup by now,
// takes the backup's blocks and ends where the backup ends.
int fase;
int largoSinFlush(const char* llamada) {
  const bool escritura = std::strcmp(llamada, "write") == 0;
  if (fase == 0 && std::strcmp(llamada, "fallocate") == 0) fase = 1;
  if (fase == 1 && escritura) fase = 2;
  else if (fase == 2 && std::strcmp(llamada, "fsync") == 0) return fase = 3, EIO;
  else if (fase == 3 && escritura) return ENOSPC;
  return 0;
}

// Only btrfs and xfs share a backup's blocks.
class SistemasCopiaEnBloques : public Sistemas {};

TEST_P(SistemasCopiaEnBloques, AMapLongerThanItsBackupTakesTheBackupsBlocksWhole) {
  const std::string mapa = punto + "/nivel.txt", otro = punto + "/otro.txt";
  const std::string viejo = "2\n111111\n222222\n";
  escribir(mapa, viejo);
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  fase = 0;
  antesDeLlamada = largoSinFlush;
  const Resultado hecho = escribirMapa(mapa.c_str(), "3\n333333\n444444\n555555\n");
  antesDeLlamada = nullptr;
  EXPECT_EQ(fase, 3) << "the flush of the new map never failed";
  EXPECT_EQ(hecho.error, EIO);
  EXPECT_EQ(hecho.copia, "");
  EXPECT_EQ(leer(mapa), viejo);
  std::set<std::string> nombres = nombresEn(punto);
  for (const char* suyo : {"nivel.txt", "otro.txt", "lost+found"}) nombres.erase(suyo);
  EXPECT_TRUE(nombres.empty());
}

// The inode flags a user sets on a map (chattr) come through a save, each
// where the file system has it: no-dump, no-atime and sync on most;
// compress and no-copy-on-write on btrfs, which takes one or the other.
TEST_P(Sistemas, InodeFlagsAreKept) {
  const struct {
    const char* letras;
    int banderas;
  } grupos[] = {{"dA", FS_NODUMP_FL | FS_NOATIME_FL}, {"S", FS_SYNC_FL}, {"c", FS_COMPR_FL}, {"C", FS_NOCOW_FL}};
  const std::string mapa = punto + "/nivel.txt";
  int probados = 0;
  for (const auto& grupo : grupos) {
    SCOPED_TRACE(grupo.letras);
    std::remove(mapa.c_str());
    // Set on the empty file: btrfs takes no-copy-on-write only there.
    escribir(mapa, "");
    if (orden("chattr +" + std::string(grupo.letras) + " " + mapa) != 0) continue;
    escribir(mapa, "1\n111111\n");
    ++probados;
    const auto banderas = [&] {
      int valor = 0;
      const int fd = open(mapa.c_str(), O_RDONLY);
      ioctl(fd, FS_IOC_GETFLAGS, &valor);
      close(fd);
      return valor & grupo.banderas;
    };
    ASSERT_EQ(banderas(), grupo.banderas);
    struct stat antes {}, despues {};
    ASSERT_EQ(stat(mapa.c_str(), &antes), 0);
    EXPECT_TRUE(escribirMapa(mapa.c_str(), "1\n222222\n"));
    EXPECT_EQ(leer(mapa), "1\n222222\n");
    EXPECT_EQ(banderas(), grupo.banderas);
    // Replaced whole, as any map of one name the saver owns: no flag makes
    // it be written in place.
    ASSERT_EQ(stat(mapa.c_str(), &despues), 0);
    EXPECT_NE(despues.st_ino, antes.st_ino);
  }
  if (probados == 0) GTEST_SKIP() << GetParam().nombre << ": no inode flags";
  // btrfs has them all: none is skipped there by a slip.
  if (std::string(GetParam().nombre) == "btrfs") {
    EXPECT_EQ(probados, 4);
  }
  for (const std::string& n : nombresEn(punto)) EXPECT_EQ(n.rfind(".quindrel-", 0), std::string::npos) << n;
}

// Another program renames its own map over the name at any moment after a
// save opened the old map: its map is never lost to a save that says it
// succeeded (it stays at the name, or the save fails and keeps it). Where
// renames cannot exchange, a rename landing between the save's last look at
// the name and its own rename is the one the writer cannot see: such rounds
// are counted apart, every other loss fails.
using Reloj = std::chrono::steady_clock;
int senalDeRenombrar = -1;
bool abierto;
Reloj::time_point ultimaMirada;
int avisarTrasAbrir(const char* llamada) {
  if (!abierto && std::strcmp(llamada, "open") != 0) {
    abierto = true;
    const char uno = 1;
    if (write(senalDeRenombrar, &uno, 1) != 1) return EIO;
  }
  if (std::strcmp(llamada, "rename") == 0 || std::strcmp(llamada, "fstatat") == 0) ultimaMirada = Reloj::now();
  return 0;
}

TEST_P(Sistemas, ARaceOfRenamesNeverLosesAnotherMapToASaveThatSucceeds) {
  const std::string mapa = punto + "/nivel.txt", suyo = punto + "/suyo.txt";
  const std::string viejo = "2\n111111\n222222\n";
  std::string nuevo = "200\n";
  for (int i = 0; i < 200; ++i) nuevo += "987654\n";
  // How long a save takes here, so that the renames spread over all of it.
  escribir(mapa, viejo);
  const auto inicio = Reloj::now();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(escribirMapa(mapa.c_str(), nuevo)) << std::strerror(errno);
  const auto duracion = std::chrono::duration_cast<std::chrono::nanoseconds>(Reloj::now() - inicio) / 5;
  // When the other program's rename was done, seen from the test.
  auto* renombrado = static_cast<Reloj::time_point*>(
      mmap(nullptr, sizeof(Reloj::time_point), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(renombrado, MAP_FAILED);
  std::mt19937 azar(20270102);
  int perdidos = 0, enLaVentana = 0, fallidos = 0;
  for (int ronda = 0; ronda < 200; ++ronda) {
    SCOPED_TRACE("round " + std::to_string(ronda));
    for (const std::string& n : nombresEn(punto)) std::remove((punto + "/" + n).c_str());
    escribir(mapa, viejo);
    const std::string suyos = "1\n" + std::to_string(100000 + ronda) + "\n";
    escribir(suyo, suyos);
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const auto espera = duracion * std::uniform_real_distribution<double>(0, 1)(azar);
    const pid_t otro = fork();
    ASSERT_GE(otro, 0);
    if (otro == 0) {
      char uno;
      close(tubo[1]);
      if (read(tubo[0], &uno, 1) != 1) _exit(1);
      const auto hasta = Reloj::now() + espera;
      while (Reloj::now() < hasta) {
      }
      const int hecho = ::rename(suyo.c_str(), mapa.c_str());
      *renombrado = Reloj::now();
      _exit(hecho == 0 ? 0 : 1);
    }
    close(tubo[0]);
    senalDeRenombrar = tubo[1];
    abierto = false;
    antesDeLlamada = avisarTrasAbrir;
    const Resultado hecho = escribirMapa(mapa.c_str(), nuevo);
    antesDeLlamada = nullptr;
    close(tubo[1]);
    int estado = 0;
    waitpid(otro, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the other program never renamed its map";
    if (!hecho) {
      EXPECT_EQ(hecho.error, ESTALE);
      ++fallidos;
    }
    bool guardado = false;
    for (const std::string& n : nombresEn(punto)) guardado = guardado || leer(punto + "/" + n) == suyos;
    if (hecho && !guardado) {
      ++(*renombrado < ultimaMirada ? perdidos : enLaVentana);
    }
  }
  munmap(renombrado, sizeof(Reloj::time_point));
  std::printf("%s: 200 races over a save of %lld us: %d saves failed, %d other maps lost, %d more in the last moment\n",
              GetParam().nombre, static_cast<long long>(duracion.count() / 1000), fallidos, perdidos, enLaVentana);
  EXPECT_EQ(perdidos, 0) << "other maps renamed over the name before the save looked at it were lost";
}

// fusefat: no owners, modes or links, no reserving of room, no write that
// starts at a file's end and no cut to the length a file has. A map saved
// again and again, longer and shorter, is each time whole and alone.
class SistemasFAT : public Sistemas {};

const Sistema fusefat{"fusefat", [](const std::string& carpeta, const std::string& punto) {
                        if (access("/dev/fuse", R_OK | W_OK) != 0) return std::string("no /dev/fuse");
                        if (orden("command -v fusefat") != 0) return std::string("no fusefat (apt-get install fusefat)");
                        const std::string archivo = carpeta + "/imagen";
                        if (orden("truncate -s 32M " + archivo) != 0 || orden("mkfs.vfat " + archivo) != 0)
                          return std::string("mkfs.vfat failed");
                        return orden("fusefat -o rw+ " + archivo + " " + punto) == 0 ? std::string()
                                                                                 : std::string("fusefat cannot mount");
                      }};

TEST_P(SistemasFAT, AMapSavedLongerAndShorterIsEachTimeWholeAndAlone) {
  const std::string mapa = punto + "/nivel.txt";
  const auto circuito = [](int filas, const char* fila) {
    std::string bytes = std::to_string(filas) + "\n";
    for (int i = 0; i < filas; ++i) bytes += fila;
    return bytes;
  };
  const struct {
    const char* caso;
    std::string bytes;
  } guardados[] = {{"new", circuito(2, "111111\n")},     {"as long", circuito(2, "222222\n")},
                   {"longer", circuito(3, "333333\n")},  {"far longer", circuito(100000, "444444\n")},
                   {"shorter", circuito(1, "555555\n")}, {"empty", circuito(0, "")}};
  for (const auto& guardado : guardados) {
    SCOPED_TRACE(guardado.caso);
    const Resultado hecho = escribirMapa(mapa.c_str(), guardado.bytes);
    EXPECT_TRUE(hecho) << std::strerror(hecho.error);
    EXPECT_EQ(hecho.copia, "");
    const std::string queda = leer(mapa);
    EXPECT_TRUE(queda == guardado.bytes) << queda.size() << " bytes, not the " << guardado.bytes.size() << " saved";
    EXPECT_EQ(nombresEn(punto), std::set<std::string>{"nivel.txt"});
  }
}

std::string nombreDelSistema(const ::testing::TestParamInfo<Sistema>& info) {
  std::string nombre;
  for (const char* c = info.param.nombre; *c && *c != ' '; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) nombre += *c;
  return nombre;
}

INSTANTIATE_TEST_SUITE_P(CadaUno, Sistemas, ::testing::ValuesIn(sistemas), nombreDelSistema);
INSTANTIATE_TEST_SUITE_P(CadaUno, SistemasFAT, ::testing::Values(fusefat), nombreDelSistema);
INSTANTIATE_TEST_SUITE_P(CadaUno, SistemasCopiaEnBloques, ::testing::Values(sistemas[3], sistemas[4]), nombreDelSistema);

}  // namespace
