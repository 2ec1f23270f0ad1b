// The writer on its own, as any program that saves a map calls it: killed
// at every call, two saves at once, descriptors of its own, signals, a full
// disk, a size limit, paths past PATH_MAX. The editor's saves through the
// same writer are tested in tests/editor/escritura_test.cxx.
#include "nucleo/escritura.h"
#include "nucleo/llamadas.h"
#include "support/archivos.h"
#include "support/carpeta.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string mapaViejo = "2\n111111\n222222\n";
const std::string mapaNuevo = "3\n333333\n444444\n555555\n";

// The calls the hook saw, and the one to act on.
std::vector<std::string> llamadas;
std::size_t elegida;

std::size_t posicion(const std::vector<std::string>& en, const std::string& llamada) {
  for (std::size_t i = 0; i < en.size(); ++i)
    if (en[i] == llamada) return i;
  return en.size();
}

// The new map, with a SIGTERM after its first line.
bool senalAMitad(const Entrega& entregar) {
  entregar("3\n333333\n");
  raise(SIGTERM);
  return entregar("444444\n555555\n");
}

class Escritura : public CarpetaDePrueba {
 protected:
  void TearDown() override {
    antesDeLlamada = nullptr;
    CarpetaDePrueba::TearDown();
  }
  // The names in the folder, dot files included.
  std::set<std::string> contenido(const std::string& donde = "") const {
    return nombresEn(donde.empty() ? carpeta : donde);
  }
};

// Killed at any call of a save, the map is the old one or the new one,
// never a mix. Each kill happens in a child process of its own.
TEST_F(Escritura, KilledAtEveryCallTheMapIsOldOrNew) {
  const std::string mapa = camino("nivel.txt");
  std::string grande = "100000\n";
  for (int i = 0; i < 100000; ++i) grande += "987654\n";
  escribir(mapa, mapaViejo);
  // Writes halved again and again, so that the kills also land mid-file.
  llamadas.clear();
  elegida = static_cast<std::size_t>(-1);
  antesDeLlamada = [](const char* llamada) {
    llamadas.push_back(llamada);
    return std::strcmp(llamada, "write") == 0 ? escrituraCorta : 0;
  };
  ASSERT_TRUE(escribirMapa(mapa.c_str(), grande));
  antesDeLlamada = nullptr;
  const std::size_t total = llamadas.size(), renombrar = posicion(llamadas, "rename");
  int antes = 0, despues = 0;
  for (std::size_t k = 0; k <= total; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    escribir(mapa, mapaViejo);
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      static std::size_t contadas;
      contadas = 0;
      elegida = k;
      antesDeLlamada = [](const char* llamada) {
        if (contadas++ == elegida) raise(SIGKILL);
        return std::strcmp(llamada, "write") == 0 ? escrituraCorta : 0;
      };
      escribirMapa(mapa.c_str(), grande);
      _exit(0);
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    const std::string queda = leer(mapa);
    EXPECT_TRUE(queda == mapaViejo || queda == grande) << "a mix of " << queda.size() << " bytes";
    (queda == mapaViejo ? antes : despues) += 1;
    EXPECT_EQ(queda == grande, k > renombrar || k == total);
    for (const std::string& nombre : contenido())
      if (nombre != "nivel.txt") std::remove(camino(nombre.c_str()).c_str());
  }
  std::printf("%zu kills: %d left the old map, %d the new one, 0 a mix\n", total + 1, antes, despues);
}

// Two saves in place of one map at once (a hard-linked map: both write the
// file itself) leave one of the two maps whole, never a mix of both.
TEST_F(Escritura, TwoSavesInPlaceAtOnceLeaveOneWholeMap) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  std::string a = "40000\n", b = "30000\n";
  for (int i = 0; i < 40000; ++i) a += "111111\n";
  for (int i = 0; i < 30000; ++i) b += "222222\n";
  escribir(mapa, mapaViejo);
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  for (int vuelta = 0; vuelta < 200; ++vuelta) {
    SCOPED_TRACE(vuelta);
    pid_t hijos[2];
    for (int i = 0; i < 2; ++i) {
      hijos[i] = fork();
      ASSERT_GE(hijos[i], 0);
      if (hijos[i] == 0) _exit(escribirMapa(mapa.c_str(), i == 0 ? a : b) ? 0 : 1);
    }
    for (const pid_t hijo : hijos) {
      int estado = 0;
      waitpid(hijo, &estado, 0);
      EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    const std::string queda = leer(mapa);
    ASSERT_TRUE(queda == a || queda == b) << queda.size() << " bytes, neither map";
    EXPECT_EQ(contenido(), (std::set<std::string>{"nivel.txt", "otro.txt"}));
  }
}

// A name that reaches one of the process's own descriptors is written
// through that descriptor where it stands, with its flags: never cut,
// never replaced by another file.
TEST_F(Escritura, NamesThroughOwnDescriptorsWriteWhereTheDescriptorStands) {
  constexpr int numero = 57;
  const std::string n = std::to_string(numero);
  const std::string pid = std::to_string(getpid());
  const std::vector<std::string> nombres = {"/dev/fd/" + n, "/proc/self/fd/" + n, "/proc/" + pid + "/fd/" + n,
                                            "/proc/thread-self/fd/" + n};
  const std::string mapa = camino("salida.txt");
  for (const std::string& nombre : nombres) {
    for (const int banderas : {O_WRONLY, O_WRONLY | O_APPEND, O_RDWR}) {
      SCOPED_TRACE(nombre + " with flags " + std::to_string(banderas));
      escribir(mapa, "keep me\n");
      const int fd = open(mapa.c_str(), banderas);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(dup2(fd, numero), numero);
      close(fd);
      // Where the descriptor stands: at its end when appending, else after
      // the 5 bytes it has already written.
      if (!(banderas & O_APPEND)) {
        ASSERT_EQ(write(numero, "kept ", 5), 5);
      }
      struct stat antes {}, despues {};
      ASSERT_EQ(fstat(numero, &antes), 0);
      ASSERT_TRUE(escribirMapa(nombre.c_str(), mapaNuevo));
      ASSERT_EQ(write(numero, "after\n", 6), 6) << "the descriptor is still open";
      close(numero);
      EXPECT_EQ(leer(mapa), (banderas & O_APPEND ? "keep me\n" : "kept ") + mapaNuevo + "after\n");
      ASSERT_EQ(stat(mapa.c_str(), &despues), 0);
      EXPECT_EQ(despues.st_ino, antes.st_ino) << "the file was replaced";
      EXPECT_EQ(contenido(), std::set<std::string>{"salida.txt"});
    }
  }
  // A pipe and a terminal: the bytes go through to the other end.
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  const int maestro = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(maestro, 0);
  ASSERT_EQ(grantpt(maestro), 0);
  ASSERT_EQ(unlockpt(maestro), 0);
  const int terminal = open(ptsname(maestro), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios modo{};
  tcgetattr(terminal, &modo);
  cfmakeraw(&modo);
  tcsetattr(terminal, TCSANOW, &modo);
  for (const auto& [que, escribe, lee] : {std::tuple{"a pipe", tubo[1], tubo[0]}, std::tuple{"a terminal", terminal, maestro}}) {
    SCOPED_TRACE(que);
    ASSERT_EQ(dup2(escribe, numero), numero);
    ASSERT_TRUE(escribirMapa(("/dev/fd/" + n).c_str(), mapaNuevo));
    close(numero);
    std::string recibido(64, '\0');
    const ssize_t leidos = read(lee, recibido.data(), recibido.size());
    EXPECT_EQ(recibido.substr(0, static_cast<std::size_t>(std::max<ssize_t>(leidos, 0))), mapaNuevo);
  }
  for (const int fd : {tubo[0], tubo[1], terminal, maestro}) close(fd);
  // A descriptor open only for reading cannot be written, and stays as it was.
  escribir(mapa, mapaViejo);
  ASSERT_EQ(dup2(open(mapa.c_str(), O_RDONLY), numero), numero);
  errno = 0;
  EXPECT_FALSE(escribirMapa(("/proc/self/fd/" + n).c_str(), mapaNuevo));
  EXPECT_EQ(errno, EBADF);
  close(numero);
  EXPECT_EQ(leer(mapa), mapaViejo);
}

// In the command's way, a signal while the output is being made ends the
// process at once: the old map stays, and no name is left behind, where
// the new file is unnamed, named from the start (file systems without
// unnamed files) or made through a dangling link. In the editor's way the
// signal waits for the save.
TEST_F(Escritura, ASignalWhileTheOutputIsMadeLeavesNothingBehind) {
  ASSERT_EQ(mkdir(camino("sub").c_str(), 0755), 0);
  static bool conNombre;
  for (const bool nombrado : {false, true}) {
    for (const char* destino : {"nivel.txt", "nuevo.txt", "enlace.txt"}) {
      SCOPED_TRACE(std::string(destino) + (nombrado ? ", named temporary file" : ", unnamed"));
      escribir(camino("nivel.txt"), mapaViejo);
      ASSERT_EQ(symlink("sub/creado.txt", camino("enlace.txt").c_str()), 0);
      const auto antes = contenido();
      conNombre = nombrado;
      const pid_t hijo = fork();
      ASSERT_GE(hijo, 0);
      if (hijo == 0) {
        esperaDeSenales = Espera::soloAlConfirmar;
        antesDeLlamada = [](const char* llamada) {
          return conNombre && std::strcmp(llamada, "open unnamed") == 0 ? EOPNOTSUPP : 0;
        };
        escribirMapa(camino(destino).c_str(), senalAMitad);
        _exit(0);
      }
      int estado = 0;
      waitpid(hijo, &estado, 0);
      EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGTERM);
      EXPECT_EQ(leer(camino("nivel.txt")), mapaViejo);
      EXPECT_EQ(contenido(), antes);
      EXPECT_EQ(contenido(camino("sub")), std::set<std::string>{});
      std::remove(camino("enlace.txt").c_str());
    }
  }
  escribir(camino("nivel.txt"), mapaViejo);
  const pid_t editor = fork();
  ASSERT_GE(editor, 0);
  if (editor == 0) {
    escribirMapa(camino("nivel.txt").c_str(), senalAMitad);
    _exit(0);
  }
  int estado = 0;
  waitpid(editor, &estado, 0);
  EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGTERM);
  EXPECT_EQ(leer(camino("nivel.txt")), mapaNuevo) << "the editor's save ends whole before the signal acts";
}

// A map written in place where no backup can be made (a folder that takes
// no new file) and the file system cannot reserve room: a full disk at any
// write leaves the old map, byte for byte, under both its names. A longer
// map's tail goes past the old end first, so the disk fills before an old
// byte is touched.
TEST_F(Escritura, AFullDiskInPlaceWithoutABackupLeavesTheOldMap) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  std::string largo = "3000\n";
  for (int i = 0; i < 3000; ++i) largo += "987654\n";
  for (const std::string& viejo : {mapaViejo, largo + largo}) {  // shorter than the new map, and longer
    SCOPED_TRACE(viejo.size());
    static std::size_t escrituras, falla;
    for (falla = 0;; ++falla) {
      SCOPED_TRACE("write " + std::to_string(falla) + " fails");
      escribir(mapa, viejo);
      std::remove(otro.c_str());
      ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
      escrituras = 0;
      antesDeLlamada = [](const char* llamada) {
        if (std::strcmp(llamada, "open unnamed") == 0) return EACCES;  // the folder takes no new file
        if (std::strcmp(llamada, "fallocate") == 0) return EOPNOTSUPP;
        if (std::strcmp(llamada, "write") == 0) return escrituras++ == falla ? ENOSPC : escrituraCorta;
        return 0;
      };
      errno = 0;
      const bool guardado{escribirMapa(mapa.c_str(), largo)};
      antesDeLlamada = nullptr;
      if (guardado) break;
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_EQ(leer(otro), viejo);
      EXPECT_EQ(contenido(), (std::set<std::string>{"nivel.txt", "otro.txt"}));
    }
    EXPECT_GT(falla, 5u) << "the writes were cut short";
    EXPECT_EQ(leer(otro), largo);
  }
}

// Where a folder takes no unnamed file and renames take no flags (NFS,
// FUSE), a new map is named by a hard link, or, without links, by a rename
// to a name found free: either way it is the folder's one new name.
TEST_F(Escritura, ANewMapNamedByALinkOrAPlainRenameLeavesNoOtherName) {
  const std::string mapa = camino("nivel.txt");
  static bool sinEnlaces;
  static int renombres;
  for (const bool enlaces : {true, false}) {
    SCOPED_TRACE(enlaces ? "by a hard link" : "by a plain rename");
    std::remove(mapa.c_str());
    sinEnlaces = !enlaces;
    renombres = 0;
    antesDeLlamada = [](const char* llamada) {
      if (std::strcmp(llamada, "open unnamed") == 0) return EOPNOTSUPP;
      if (std::strcmp(llamada, "rename") == 0 && renombres++ == 0) return EINVAL;  // no RENAME_NOREPLACE
      if (std::strcmp(llamada, "link") == 0 && sinEnlaces) return EPERM;
      return 0;
    };
    const bool guardado{escribirMapa(mapa.c_str(), mapaNuevo)};
    antesDeLlamada = nullptr;
    ASSERT_TRUE(guardado) << std::strerror(errno);
    EXPECT_EQ(leer(mapa), mapaNuevo);
    EXPECT_EQ(contenido(), std::set<std::string>{"nivel.txt"});
    EXPECT_EQ(renombres, enlaces ? 1 : 2) << "the way taken";
  }
}

// fusefat refuses to cut a file to the length it has: a map saved in place
// at its own length, or longer, is saved; a shorter one cannot be cut, and
// the old map, written back whole, is the map again, no backup left or told.
TEST_F(Escritura, AFileSystemThatWillNotCutAFileToItsLengthSavesInPlace) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  const std::string viejo = "2\n111111\n222222\n";
  const struct {
    const char* caso;
    std::string nuevo;
    bool guardado;
  } casos[] = {{"as long", "2\n333333\n444444\n", true},
               {"longer", "3\n333333\n444444\n555555\n", true},
               {"shorter", "1\n333333\n", false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    escribir(mapa, viejo);
    std::remove(otro.c_str());
    ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);  // saved in place
    antesDeLlamada = [](const char* llamada) { return std::strcmp(llamada, "ftruncate") == 0 ? EPERM : 0; };
    const Resultado hecho = escribirMapa(mapa.c_str(), caso.nuevo);
    antesDeLlamada = nullptr;
    EXPECT_EQ(static_cast<bool>(hecho), caso.guardado) << std::strerror(hecho.error);
    EXPECT_EQ(leer(otro), caso.guardado ? caso.nuevo : viejo);
    EXPECT_EQ(hecho.error, caso.guardado ? 0 : EPERM);
    EXPECT_EQ(hecho.copia, "");
    EXPECT_EQ(contenido(), (std::set<std::string>{"nivel.txt", "otro.txt"}));
  }
}

// fusefat cannot reserve room and refuses a write that starts at the
// file's end: a longer map saved in place goes from its start instead.
int faseSinFinal;
int sinEscribirAlFinal(const char* llamada) {
  if (std::strcmp(llamada, "fallocate") == 0) return faseSinFinal = 1, EOPNOTSUPP;
  if (faseSinFinal == 1 && std::strcmp(llamada, "write") == 0) return faseSinFinal = 2, EPERM;
  return 0;
}

TEST_F(Escritura, AFileSystemThatWillNotWriteAtAFilesEndSavesALongerMapInPlace) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  std::string largo = "3000\n";
  for (int i = 0; i < 3000; ++i) largo += "123456\n";
  for (const std::string& nuevo : {std::string("3\n333333\n444444\n555555\n"), largo}) {
    SCOPED_TRACE(nuevo.size());
    escribir(mapa, "2\n111111\n222222\n");
    std::remove(otro.c_str());
    ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);  // saved in place
    faseSinFinal = 0;
    antesDeLlamada = sinEscribirAlFinal;
    const Resultado hecho = escribirMapa(mapa.c_str(), nuevo);
    antesDeLlamada = nullptr;
    EXPECT_EQ(faseSinFinal, 2) << "the tail was never written first";
    EXPECT_TRUE(hecho) << std::strerror(hecho.error);
    EXPECT_EQ(leer(otro), nuevo);
    EXPECT_EQ(contenido(), (std::set<std::string>{"nivel.txt", "otro.txt"}));
  }
}

// Where renames cannot exchange (FUSE), another program that renames its
// own map over the name while the new map is made keeps it: the save fails
// as an exchange would have found, and writes nothing over it.
TEST_F(Escritura, WhereRenamesCannotExchangeAMapRenamedOverTheNameIsKept) {
  static std::string mapa, otro;
  mapa = camino("nivel.txt"), otro = camino("otro.txt");
  const std::string suyo = "1\n999999\n";
  for (const bool otroPrograma : {false, true}) {
    SCOPED_TRACE(otroPrograma ? "another map renamed over the name" : "no other program");
    escribir(mapa, mapaViejo);
    escribir(otro, suyo);
    static bool renombrar;
    renombrar = otroPrograma;
    antesDeLlamada = [](const char* llamada) {
      if (std::strcmp(llamada, "rename") != 0) return 0;
      if (renombrar && ::rename(otro.c_str(), mapa.c_str()) != 0) return EIO;
      return EINVAL;  // no RENAME_EXCHANGE
    };
    const Resultado hecho = escribirMapa(mapa.c_str(), mapaNuevo);
    antesDeLlamada = nullptr;
    EXPECT_EQ(static_cast<bool>(hecho), !otroPrograma);
    EXPECT_EQ(hecho.error, otroPrograma ? ESTALE : 0);
    EXPECT_EQ(leer(mapa), otroPrograma ? suyo : mapaNuevo);
    const std::set<std::string> quedan = otroPrograma ? std::set<std::string>{"nivel.txt"}
                                                      : std::set<std::string>{"nivel.txt", "otro.txt"};
    EXPECT_EQ(contenido(), quedan);
    std::remove(otro.c_str());
  }
}

// Under a file-size limit (ulimit -f) a save that would pass it fails with
// EFBIG, is undone, and the process lives on to save again.
TEST_F(Escritura, AFileSizeLimitFailsTheSaveAndTheProcessLives) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  std::string grande = "40000\n";
  for (int i = 0; i < 40000; ++i) grande += "987654\n";
  for (const bool enlazado : {false, true}) {  // replaced, and written in place
    SCOPED_TRACE(enlazado ? "hard-linked" : "replaced");
    escribir(mapa, mapaViejo);
    std::remove(otro.c_str());
    if (enlazado) {
      ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
    }
    const pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      const rlimit limite{100 * 1024, 100 * 1024};
      setrlimit(RLIMIT_FSIZE, &limite);
      const bool grandeGuardado{escribirMapa(mapa.c_str(), grande)};
      const int error = errno;
      const bool pequenoGuardado{escribirMapa(camino("pequeno.txt").c_str(), mapaNuevo)};
      _exit(!grandeGuardado && error == EFBIG && pequenoGuardado ? 0 : 1);
    }
    int estado = 0;
    waitpid(hijo, &estado, 0);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "status " << estado;
    EXPECT_EQ(leer(mapa), mapaViejo);
    EXPECT_EQ(leer(camino("pequeno.txt")), mapaNuevo);
    std::set<std::string> esperados{"nivel.txt", "pequeno.txt"};
    if (enlazado) esperados.insert("otro.txt");
    EXPECT_EQ(contenido(), esperados);
  }
}

// A map whose whole path is longer than the system gives back (4096 bytes
// or more), saved by a short name from a folder deep down: made, then
// replaced, as any other.
TEST_F(Escritura, AMapDeeperThanTheLongestPathIsSavedAgain) {
  char antes[4096];
  ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
  ASSERT_EQ(chdir(carpeta.c_str()), 0);
  const std::string parte(250, 'p');
  int hondo = 0;
  for (; hondo < 18; ++hondo) {
    ASSERT_EQ(mkdir(parte.c_str(), 0755), 0);
    ASSERT_EQ(chdir(parte.c_str()), 0);
  }
  const bool nuevo{escribirMapa("mapa.txt", mapaViejo)};
  const bool otraVez{escribirMapa("mapa.txt", mapaNuevo)};
  const std::string queda = leer("mapa.txt");
  const std::set<std::string> nombres = nombresEn(".");
  std::remove("mapa.txt");
  for (; hondo > 0; --hondo) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(parte.c_str());
  }
  ASSERT_EQ(chdir(antes), 0);
  EXPECT_TRUE(nuevo);
  EXPECT_TRUE(otraVez) << std::strerror(errno);
  EXPECT_EQ(queda, mapaNuevo);
  EXPECT_EQ(nombres, std::set<std::string>{"mapa.txt"});
}

}  // namespace
