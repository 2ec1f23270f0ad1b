// A save never destroys the old map: every system call of it made to fail in
// turn, the process killed at each, and the odd kinds of target.
#include "editor.h"
#include "support/archivos.h"
#include "support/espacios.h"
#include "nucleo/escritura.h"
#include "editor/aviso.h"
#include "mapfile/mapfile.h"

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
#include <set>
#include <tuple>

namespace {

using Filas = std::vector<std::string>;

const std::string mapaViejo = "2\n111111\n222222\n";
const Filas filasNuevas = {"333333", "444444", "555555"};
const std::string mapaNuevo = "3\n333333\n444444\n555555\n";

// The hook records every call and fails, or shortens, the chosen one.
std::vector<std::string> llamadas;
std::size_t elegida;
int respuesta;

int anotar(const char* llamada) {
  llamadas.push_back(llamada);
  return llamadas.size() - 1 == elegida ? respuesta : 0;
}

class Escritura : public EditorConCarpeta {
 protected:
  void SetUp() override {
    EditorConCarpeta::SetUp();
    ponerFilas(filasNuevas);
    circuito->value(2);
  }
  void TearDown() override {
    antesDeLlamada = nullptr;
    EditorConCarpeta::TearDown();
  }
  // The names in the folder, dot files included.
  std::set<std::string> contenido(const std::string& donde = "") const {
    return nombresEn(donde.empty() ? carpeta : donde);
  }
  // The calls a save of the circuit to `nombre` makes, with none failed.
  static std::vector<std::string> llamadasDe(const std::string& nombre) {
    llamadas.clear();
    elegida = static_cast<std::size_t>(-1);
    antesDeLlamada = anotar;
    const bool guardado{guardarCircuito(nombre.c_str())};
    antesDeLlamada = nullptr;
    EXPECT_TRUE(guardado);
    return llamadas;
  }
  static bool guardarFallando(const std::string& nombre, std::size_t k, int como) {
    llamadas.clear();
    elegida = k;
    respuesta = como;
    antesDeLlamada = anotar;
    const bool guardado{guardarCircuito(nombre.c_str())};
    antesDeLlamada = nullptr;
    return guardado;
  }
  void expectCircuitoIntacto() {
    EXPECT_EQ(filas(), filasNuevas);
    EXPECT_EQ(circuito->value(), 2);
  }
};

std::size_t posicion(const std::vector<std::string>& en, const std::string& llamada) {
  for (std::size_t i = 0; i < en.size(); ++i)
    if (en[i] == llamada) return i;
  return en.size();
}

// Replacing a map by rename: a failure of any call up to the rename leaves
// the old map byte for byte, with its mode, and no other file; the calls
// after it only make the new name durable and fail nothing, and neither
// does the hint that starts the write-back early.
TEST_F(Escritura, EveryFailingCallOfAReplacingSaveLeavesTheOldMap) {
  const std::string mapa = camino("nivel.txt");
  ASSERT_EQ(symlink("nivel.txt", camino("enlace.txt").c_str()), 0);
  for (const std::string& nombre : {mapa, camino("enlace.txt")}) {
    SCOPED_TRACE("saved as " + nombre);
    escribir(mapa, mapaViejo);
    chmod(mapa.c_str(), 0640);
    const std::vector<std::string> todas = llamadasDe(nombre);
    const std::size_t renombrar = posicion(todas, "rename");
    ASSERT_LT(renombrar, todas.size());
    for (const char* esperada :
         {"open", "open to create", "fstat", "readlink", "fstatat", "open unnamed", "write", "sync_file_range",
          "fchown", "fchmod", "flistxattr", "fsync", "linkat", "close", "rename", "open folder to sync",
          "fsync folder", "close folder"})
      EXPECT_LT(posicion(todas, esperada), todas.size()) << esperada << " never called";
    for (std::size_t k = 0; k < todas.size(); ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + ": " + todas[k]);
      escribir(mapa, mapaViejo);
      chmod(mapa.c_str(), 0640);
      errno = 0;
      const bool guardado = guardarFallando(nombre, k, EIO);
      if (k <= renombrar && todas[k] != "sync_file_range") {
        EXPECT_FALSE(guardado);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(leer(mapa), mapaViejo);
      } else {
        EXPECT_TRUE(guardado) << "the map is in place before this call";
        EXPECT_EQ(leer(mapa), mapaNuevo);
      }
      EXPECT_EQ(modo(mapa), 0640u);
      EXPECT_EQ(contenido(), (std::set<std::string>{"enlace.txt", "nivel.txt"}))
          << "a temporary file was left";
      expectCircuitoIntacto();
    }
  }
}

// A new map gets its name with the link that follows its last flush and
// the close after it; until then, a failure leaves no file.
TEST_F(Escritura, EveryFailingCallOfANewMapLeavesNoFile) {
  const std::string mapa = camino("nuevo.txt");
  const std::vector<std::string> todas = llamadasDe(mapa);
  EXPECT_LT(posicion(todas, "linkat"), posicion(todas, "close"));
  const std::size_t renombrar = posicion(todas, "close");
  for (std::size_t k = 0; k < todas.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + ": " + todas[k]);
    std::remove(mapa.c_str());
    errno = 0;
    const bool guardado = guardarFallando(mapa, k, ENOSPC);
    EXPECT_EQ(guardado, k > renombrar || todas[k] == "sync_file_range");
    if (!guardado) {
      EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_EQ(contenido(), guardado ? std::set<std::string>{"nuevo.txt"} : std::set<std::string>{});
  }
}

// Files a rename would wrong are written in place, after a backup of the
// old bytes: a failure of any call up to the map's flush is told and the
// backup puts the old map back, byte for byte under both names; the backup
// is gone either way.
TEST_F(Escritura, EveryFailingCallOfAnInPlaceSaveIsTold) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro-nombre.txt");
  escribir(mapa, mapaViejo);
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  const std::vector<std::string> todas = llamadasDe(mapa);
  for (const char* esperada :
       {"open", "fcntl lock", "open to read", "read", "linkat", "fallocate", "write", "ftruncate", "fsync", "unlink"})
    EXPECT_LT(posicion(todas, esperada), todas.size()) << esperada << " never called";
  EXPECT_EQ(posicion(todas, "rename"), todas.size()) << "a rename would cut the other link";
  const std::size_t guardado = todas.size() - 2;  // the map's flush, before the backup goes
  ASSERT_EQ(todas[guardado], "fsync");
  for (std::size_t k = 0; k < todas.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + ": " + todas[k]);
    escribir(mapa, mapaViejo);
    errno = 0;
    const bool bien = guardarFallando(mapa, k, EIO);
    // (A lock the file system does not keep is no failure.)
    const bool sinImportancia = todas[k] == "sync_file_range" || todas[k] == "open folder to sync" ||
                                todas[k] == "fsync folder" || todas[k] == "close folder" || todas[k] == "fcntl lock";
    EXPECT_EQ(bien, k > guardado || sinImportancia);
    if (!bien) {
      EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(leer(otro), bien ? mapaNuevo : mapaViejo);
    std::set<std::string> esperado{"nivel.txt", "otro-nombre.txt"};
    if (todas[k] == "unlink") {
      EXPECT_EQ(contenido().size(), 3u) << "a backup that could not be removed stays";
    } else {
      EXPECT_EQ(contenido(), esperado);
    }
    expectCircuitoIntacto();
  }
}

// Short writes and interruptions are written through, not failures.
TEST_F(Escritura, ShortAndInterruptedWritesGoOn) {
  const std::string mapa = camino("nivel.txt");
  for (int como : {escrituraCorta, EINTR}) {
    escribir(mapa, mapaViejo);
    const std::size_t escritura = posicion(llamadasDe(mapa), "write");
    escribir(mapa, mapaViejo);
    EXPECT_TRUE(guardarFallando(mapa, escritura, como));
    EXPECT_EQ(leer(mapa), mapaNuevo);
    EXPECT_GT(std::count(llamadas.begin(), llamadas.end(), "write"), 1);
  }
}

// When the rename fails and so does removing the new file, the rename's
// reason is the one told and the old map is whole. (A rename refused with
// EXDEV, EPERM or EBUSY writes in place instead: an I/O error is one that
// fails the save.)
TEST_F(Escritura, AFailedCleanUpKeepsTheFirstReason) {
  const std::string mapa = camino("nivel.txt");
  escribir(mapa, mapaViejo);
  const std::vector<std::string> todas = llamadasDe(mapa);
  static std::size_t renombrar;
  renombrar = posicion(todas, "rename");
  escribir(mapa, mapaViejo);
  llamadas.clear();
  antesDeLlamada = [](const char* llamada) {
    llamadas.push_back(llamada);
    if (llamadas.size() - 1 == renombrar) return EIO;
    return std::strcmp(llamada, "unlink") == 0 ? EIO : 0;
  };
  errno = 0;
  EXPECT_FALSE(guardarCircuito(mapa.c_str()));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(llamadas.back(), "unlink");
  EXPECT_EQ(leer(mapa), mapaViejo);
}

// Links and permissions come through a save as they were.
TEST_F(Escritura, LinksAndPermissionsAreKept) {
  const std::string mapa = camino("real.txt");
  mkdir(camino("sub").c_str(), 0755);
  struct Caso {
    const char* nombre;
    std::vector<std::pair<std::string, std::string>> enlaces;  // link, what it points to
    std::string guardar, real;
  } casos[] = {
      {"relative link", {{"enlace.txt", "real.txt"}}, "enlace.txt", "real.txt"},
      {"absolute link", {{"enlace.txt", mapa}}, "enlace.txt", "real.txt"},
      {"relative to the link's folder", {{"sub/enlace.txt", "../real.txt"}}, "sub/enlace.txt", "real.txt"},
      {"chain", {{"a.txt", "sub/b.txt"}, {"sub/b.txt", "../real.txt"}}, "a.txt", "real.txt"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    escribir(mapa, mapaViejo);
    chmod(mapa.c_str(), 0640);
    for (const auto& [enlace, destino] : caso.enlaces) ASSERT_EQ(symlink(destino.c_str(), camino(enlace.c_str()).c_str()), 0);
    ASSERT_TRUE(guardarCircuito(camino(caso.guardar.c_str()).c_str()));
    EXPECT_EQ(leer(camino(caso.real.c_str())), mapaNuevo);
    EXPECT_EQ(modo(mapa), 0640u);
    for (const auto& [enlace, destino] : caso.enlaces) {
      struct stat datos {};
      ASSERT_EQ(lstat(camino(enlace.c_str()).c_str(), &datos), 0);
      EXPECT_TRUE(S_ISLNK(datos.st_mode)) << enlace << " is no longer a link";
      std::remove(camino(enlace.c_str()).c_str());
    }
    EXPECT_EQ(contenido(), (std::set<std::string>{"real.txt", "sub"}));
  }
}

TEST_F(Escritura, ADanglingLinkCreatesTheFileItPointsTo) {
  ASSERT_EQ(symlink("sub/nuevo.txt", camino("enlace.txt").c_str()), 0);
  mkdir(camino("sub").c_str(), 0755);
  ASSERT_TRUE(guardarCircuito(camino("enlace.txt").c_str()));
  EXPECT_EQ(leer(camino("sub/nuevo.txt")), mapaNuevo);
  ASSERT_EQ(symlink("enlace2.txt", camino("enlace2.txt").c_str()), 0);
  errno = 0;
  EXPECT_FALSE(guardarCircuito(camino("enlace2.txt").c_str()));
  EXPECT_EQ(errno, ELOOP);
}

TEST_F(Escritura, BothNamesOfAHardLinkedMapSeeTheNewMap) {
  const std::string mapa = camino("nivel.txt"), otro = camino("copia.txt");
  escribir(mapa, mapaViejo + mapaViejo);  // longer: the rest is cut
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  ASSERT_TRUE(guardarCircuito(mapa.c_str()));
  EXPECT_EQ(leer(mapa), mapaNuevo);
  EXPECT_EQ(leer(otro), mapaNuevo);
}

// A save finds another one writing the map in place: it waits for it as
// long as its deadline, then says so in Spanish and leaves the map.
TEST_F(Escritura, ASaveWaitsForAnotherInPlaceUntilItsDeadline) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  escribir(mapa, mapaViejo);
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  const int ajeno = cerrojoDeOtro(mapa);
  ASSERT_GE(ajeno, 0);
  const int plazo = plazoSinAvanceMs;
  plazoSinAvanceMs = 300;
  const Resultado esperado = escribirMapa(mapa.c_str(), mapaNuevo);
  EXPECT_FALSE(esperado);
  EXPECT_EQ(esperado.error, EAGAIN);
  EXPECT_EQ(static_cast<int>(esperado.paso), static_cast<int>(Paso::esperar));
  EXPECT_EQ(razonDelFallo(esperado),
            "otro programa está guardando este mapa; vuelva a guardar cuando acabe (al esperar a que acabe)");
  EXPECT_EQ(leer(mapa), mapaViejo);
  EXPECT_EQ(contenido(), (std::set<std::string>{"nivel.txt", "otro.txt"}));
  close(ajeno);
  EXPECT_TRUE(escribirMapa(mapa.c_str(), mapaNuevo));
  plazoSinAvanceMs = plazo;
  EXPECT_EQ(leer(otro), mapaNuevo);
}

TEST_F(Escritura, ANewMapTakesItsModeFromTheUmask) {
  for (mode_t mascara : {022, 027, 077}) {
    const mode_t antes = umask(mascara);
    const std::string mapa = camino(("nuevo" + std::to_string(mascara)).c_str());
    ASSERT_TRUE(guardarCircuito(mapa.c_str()));
    umask(antes);
    EXPECT_EQ(modo(mapa), 0666u & ~mascara) << "umask " << mascara;
  }
}

TEST_F(Escritura, ANameOf255BytesIsSaved) {
  const std::string largo(255, 'n');
  escribir(camino(largo.c_str()), mapaViejo);
  ASSERT_TRUE(guardarCircuito(camino(largo.c_str()).c_str()));
  EXPECT_EQ(leer(camino(largo.c_str())), mapaNuevo);
  EXPECT_EQ(contenido(), std::set<std::string>{largo});
  errno = 0;
  EXPECT_FALSE(guardarCircuito(camino((largo + "n").c_str()).c_str()));
  EXPECT_EQ(errno, ENAMETOOLONG);
}

// Devices and pipes are written, never replaced; a pipe nobody reads fails
// at once instead of hanging the editor.
TEST_F(Escritura, DevicesAndPipesAreWrittenInPlace) {
  EXPECT_TRUE(guardarCircuito("/dev/null"));
  struct stat datos {};
  ASSERT_EQ(stat("/dev/null", &datos), 0);
  EXPECT_TRUE(S_ISCHR(datos.st_mode));
  const std::string tubo = camino("tubo");
  ASSERT_EQ(mkfifo(tubo.c_str(), 0600), 0);
  errno = 0;
  EXPECT_FALSE(guardarCircuito(tubo.c_str()));
  EXPECT_EQ(errno, ENXIO);
  const int lector = open(tubo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(lector, 0);
  EXPECT_TRUE(guardarCircuito(tubo.c_str()));
  char recibido[64] = {};
  EXPECT_EQ(read(lector, recibido, sizeof recibido), static_cast<ssize_t>(mapaNuevo.size()));
  EXPECT_EQ(std::string(recibido), mapaNuevo);
  close(lector);
  ASSERT_EQ(stat(tubo.c_str(), &datos), 0);
  EXPECT_TRUE(S_ISFIFO(datos.st_mode));

  // A reader that takes a few bytes and leaves, the map being more than the
  // pipe holds: the save fails with EPIPE, and the process lives on.
  int abierto[2];
  ASSERT_EQ(pipe(abierto), 0);
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    const int fd = open(tubo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0 || fcntl(fd, F_SETFL, 0) != 0 || write(abierto[1], "", 1) != 1) _exit(3);
    char diez[10];
    std::size_t leidos = 0;
    // Until the save opens the pipe, a read finds no writer and takes
    // nothing.
    while (fd >= 0 && leidos < sizeof diez) {
      const ssize_t n = read(fd, diez + leidos, sizeof diez - leidos);
      if (n < 0) _exit(1);
      if (n == 0) usleep(1000);
      leidos += static_cast<std::size_t>(n);
    }
    _exit(fd >= 0 ? 0 : 2);
  }
  close(abierto[1]);
  char listo;
  ASSERT_EQ(read(abierto[0], &listo, 1), 1) << "the reader has the pipe open";
  close(abierto[0]);
  const std::string grande = "1\n" + std::string(1 << 20, '1') + "\n";
  const Resultado guardado = escribirMapa(tubo.c_str(), grande);
  EXPECT_FALSE(guardado);
  EXPECT_EQ(guardado.error, EPIPE);
  EXPECT_EQ(static_cast<int>(guardado.paso), static_cast<int>(Paso::escribir));
  int estado = -1;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the reader took its ten bytes";
}

// Where the file system has no unnamed files and its renames take no flags
// (NFS, FUSE), a new map is named by a hard link, which fails on a name in
// use; where hard links are refused too, by a rename once the name is seen
// free. A name taken meanwhile is never replaced.
TEST_F(Escritura, ANewMapIsNamedWhereRenamesTakeNoFlags) {
  static std::string ocupar;
  static int enlace;
  const struct {
    const char* que;
    int enlace;             // how the hard link fails, 0 for not at all
    bool ocupada;           // another file takes the name just before
    bool guardado;
  } casos[] = {
      {"named by a hard link", 0, false, true},
      {"no hard links: renamed once the name is free", EPERM, false, true},
      {"a name taken meanwhile", 0, true, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    const std::string mapa = camino("nuevo.txt");
    std::remove(mapa.c_str());
    ocupar = caso.ocupada ? mapa : "";
    enlace = caso.enlace;
    static bool renombrado;
    renombrado = false;
    antesDeLlamada = [](const char* llamada) {
      if (std::strcmp(llamada, "open unnamed") == 0) return EOPNOTSUPP;
      if (std::strcmp(llamada, "rename") == 0 && !renombrado) return renombrado = true, EINVAL;
      if (std::strcmp(llamada, "link") == 0) {
        if (!ocupar.empty()) escribir(ocupar, "otro\n");
        return enlace;
      }
      return 0;
    };
    errno = 0;
    const bool guardado{guardarCircuito(mapa.c_str())};
    antesDeLlamada = nullptr;
    EXPECT_EQ(guardado, caso.guardado);
    EXPECT_EQ(leer(mapa), caso.guardado ? mapaNuevo : "otro\n");
    if (!caso.guardado) {
      EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(contenido(), std::set<std::string>{"nuevo.txt"}) << "a temporary name was left";
  }
}

// A map moved away between the save's two opens: the second, which may
// create, makes an empty file at the name; it is removed again, and the
// save fails as the name changed under it.
TEST_F(Escritura, AMapMovedAwayBetweenTheOpensLeavesNoEmptyFile) {
  static std::string mapa, lejos;
  mapa = camino("nivel.txt");
  lejos = camino("lejos.txt");
  escribir(mapa, mapaViejo);
  antesDeLlamada = [](const char* llamada) {
    if (std::strcmp(llamada, "open to create") == 0) std::rename(mapa.c_str(), lejos.c_str());
    return 0;
  };
  errno = 0;
  EXPECT_FALSE(guardarCircuito(mapa.c_str()));
  antesDeLlamada = nullptr;
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(contenido(), std::set<std::string>{"lejos.txt"});
  EXPECT_EQ(leer(lejos), mapaViejo);
}

// Another file renamed over the name while the map is being replaced (in a
// shared folder, one the saver may not write) is never replaced: it is
// found at the commit and swapped back, and the save fails.
TEST_F(Escritura, AFileRenamedOverTheNameMidSaveIsNeverReplaced) {
  static std::string mapa, intruso;
  mapa = camino("nivel.txt");
  intruso = camino("intruso.txt");
  escribir(mapa, mapaViejo);
  escribir(intruso, "otro\n");
  antesDeLlamada = [](const char* llamada) {
    if (std::strcmp(llamada, "rename") == 0) std::rename(intruso.c_str(), mapa.c_str());
    return 0;
  };
  errno = 0;
  EXPECT_FALSE(guardarCircuito(mapa.c_str()));
  antesDeLlamada = nullptr;
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(leer(mapa), "otro\n");
  EXPECT_EQ(contenido(), std::set<std::string>{"nivel.txt"});
}

// Where /proc is not mounted (some containers and chroots), a map is saved
// the one way left, a new file put in the old one's place by name, and
// loads by name; a save that cannot be made says why. Each run in a mount
// namespace of its own without /proc; the checks answer through the exit
// status (the number of the first that failed).
TEST_F(Escritura, WithoutProcMapsAreSavedAndLoadedByName) {
  if (geteuid() != 0) GTEST_SKIP() << "unmounting /proc in a namespace of its own needs root";
  const std::string falta = faltaMontajePropio();
  if (!falta.empty()) GTEST_SKIP() << falta;
  const std::string mapa = camino("nivel.txt"), enlace = camino("enlace.txt"), nuevo = camino("nuevo.txt");
  escribir(mapa, mapaViejo);
  chmod(mapa.c_str(), 0640);
  ASSERT_EQ(symlink("nivel.txt", enlace.c_str()), 0);
  ASSERT_EQ(mkdir(camino("cerrada").c_str(), 0555), 0);
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/proc", MNT_DETACH) != 0)
      _exit(100);
    if (access("/proc/self/fd", F_OK) == 0) _exit(101);
    // A new map takes the mode any new file takes, as where /proc is.
    umask(027);
    struct stat creado {};
    if (!escribirMapa(nuevo.c_str(), mapaNuevo) || leer(nuevo) != mapaNuevo) _exit(1);
    if (stat(nuevo.c_str(), &creado) != 0 || (creado.st_mode & 07777) != 0640) _exit(7);
    if (!escribirMapa(nuevo.c_str(), mapaViejo) || leer(nuevo) != mapaViejo) _exit(2);
    struct stat datos {};
    if (!escribirMapa(enlace.c_str(), mapaNuevo) || leer(mapa) != mapaNuevo || lstat(enlace.c_str(), &datos) != 0 ||
        !S_ISLNK(datos.st_mode) || stat(mapa.c_str(), &datos) != 0 || (datos.st_mode & 07777) != 0640)
      _exit(3);
    cargarCircuito(mapa.c_str());
    if (filas() != filasNuevas) _exit(4);
    // Root may write anywhere; a user may not write a folder of 0555.
    if (setresuid(65534, 65534, 65534) != 0) _exit(102);
    const std::string cerrado = camino("cerrada/mapa.txt");
    const Resultado cerrada = escribirMapa(cerrado.c_str(), mapaNuevo);
    if (cerrada || cerrada.error != EACCES || errno != EACCES) _exit(5);
    // (The alert's whole message measures itself on the display, which this
    // child shares with the test: its reason alone.)
    if (razonDelFallo(cerrada).find("/proc no está montado") == std::string::npos) _exit(6);
    _exit(0);
  }
  int estado = 0;
  waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "check " << WEXITSTATUS(estado) << " failed";
  for (const std::string& n : contenido()) EXPECT_EQ(n.rfind(".quindrel-", 0), std::string::npos) << n;
}

}  // namespace
