// A save never destroys the old map: every system call of it made to fail in
// turn, the process killed at each, and the odd kinds of target.
#include "editor.h"
#include "support/archivos.h"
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

// A save finds another one writing the map in place: it waits for it as
// long as its deadline, then says so in Spanish and leaves the map.
TEST_F(Escritura, ASaveWaitsForAnotherInPlaceUntilItsDeadline) {
  const std::string mapa = camino("nivel.txt"), otro = camino("otro.txt");
  escribir(mapa, mapaViejo);
  ASSERT_EQ(link(mapa.c_str(), otro.c_str()), 0);
  const int ajeno = open(mapa.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(ajeno, 0);
  struct flock cerrojo {};
  cerrojo.l_type = F_WRLCK;
  cerrojo.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(ajeno, F_OFD_SETLK, &cerrojo), 0);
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

// The new map, with a SIGTERM after its first line.
bool senalAMitad(const Entrega& entregar) {
  entregar("3\n333333\n");
  raise(SIGTERM);
  return entregar("444444\n555555\n");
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

// Where /proc is not mounted (some containers and chroots), a map is saved
// the one way left, a new file put in the old one's place by name, and
// loads by name; a save that cannot be made says why. Each run in a mount
// namespace of its own without /proc; the checks answer through the exit
// status (the number of the first that failed).
TEST_F(Escritura, WithoutProcMapsAreSavedAndLoadedByName) {
  if (geteuid() != 0) GTEST_SKIP() << "unmounting /proc in a namespace of its own needs root";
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
