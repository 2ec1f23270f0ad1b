// Every way a save can go (a new file, a replacement, in place with a
// backup, a pipe, a file with no name left, a refusal), each a row of one
// table with the calls it makes in order; each call failed in turn and the
// process killed at each: what is left on disk, byte for byte, with its mode
// and owner.
#include "support/archivos.h"
#include "nucleo/escritura.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::string viejo = "2\n111111\n222222\n";
const std::string viejoLargo = "5\n111111\n222222\n333333\n444444\n555555\n";
const std::string nuevo = "3\n333333\n444444\n555555\n";
constexpr uid_t dueno = 1234;
constexpr gid_t grupo = 5678;

// The hook records each call; a forced answer applies to every call of that
// name (or the first only), and call number `elegida` fails with
// `respuesta`, or raises `senal`.
std::vector<std::string> llamadas;
std::map<std::string, int> forzadas, primeras;
std::size_t elegida;
int respuesta, senal;

int gancho(const char* llamada) {
  llamadas.push_back(llamada);
  if (llamadas.size() - 1 == elegida) {
    if (senal == 0) return respuesta;
    raise(senal);
  }
  const auto primera = primeras.find(llamada);
  if (primera != primeras.end()) {
    const int respuestaPrimera = primera->second;
    primeras.erase(primera);
    return respuestaPrimera;
  }
  const auto forzada = forzadas.find(llamada);
  return forzada == forzadas.end() ? 0 : forzada->second;
}


// One way of saving: how the folder stands before (no folder: a target
// the fixture made, at `nombre`), the name saved to, the file read after,
// the calls that steer the save its way, and what it does: the calls of a
// save that goes well, in order; the call (its last one) once made, the map
// is new; the step a failure is told at; or the error it is refused with.
struct Fallo {
  const char* llamada;
  int error;
  Paso paso;
};

struct Camino {
  const char* que;
  std::function<void(const std::string& carpeta)> preparar;
  std::string nombre, mapa, antes;
  std::map<std::string, int> forzadas, primeras;
  std::vector<std::string> llamadas;
  const char* compromiso = "";
  std::vector<Fallo> fallos = {};
  // A map written in place without a backup may be mixed after a failure.
  bool sinCopia = false;
  int rechazo = 0;
  // What a target outside the folders holds now, read by the fixture.
  std::function<std::string()> leido = nullptr;
};

// A map of the test user's own, owned by someone else, mode 0640.
std::function<void(const std::string&)> mapaViejo(const std::string& bytes = viejo) {
  return [bytes](const std::string& c) {
    escribir(c + "/mapa.txt", bytes);
    ASSERT_EQ(chmod((c + "/mapa.txt").c_str(), 0640), 0);
    ASSERT_EQ(chown((c + "/mapa.txt").c_str(), dueno, grupo), 0);
  };
}

std::function<void(const std::string&)> conEnlaceDuro(std::function<void(const std::string&)> antes) {
  return [antes](const std::string& c) {
    antes(c);
    ASSERT_EQ(link((c + "/mapa.txt").c_str(), (c + "/otro-nombre.txt").c_str()), 0);
  };
}

// The calls of `primero`, then those of `luego`.
std::vector<std::string> mas(std::vector<std::string> primero, const std::vector<std::string>& luego) {
  primero.insert(primero.end(), luego.begin(), luego.end());
  return primero;
}
// The calls a save of a map that stands begins with, up to its folder.
const std::vector<std::string> abrirMapa = {"open", "open to create", "fstat", "fstat", "readlink", "open folder",
                                            "fstatat"};
// The backup written and flushed beside a map written in place, then the map.
const std::vector<std::string> copiaYEnSuSitio = {
    "fcntl lock", "open to read",        "read",         "read",         "open unnamed", "write",     "fchown",
    "fchmod",     "fsync",               "linkat",       "open folder to sync",          "fsync folder",
    "close folder"};
const std::vector<std::string> enSuSitio = {"fallocate", "write", "ftruncate", "fsync", "unlink"};
// The new file given the old one's owner, mode and attributes, and flushed.
const std::vector<std::string> atributos = {"fchown", "fchmod", "flistxattr", "flistxattr", "fstat", "fsync"};
const std::vector<std::string> sincronizarCarpeta = {"open folder to sync", "fsync folder", "close folder"};

std::vector<Camino> caminosEnCarpeta() {
  const auto nada = [](const std::string&) {};
  const std::vector<std::string> nuevoMapa = {"open", "lstat", "open folder", "open unnamed", "write",
                                              "sync_file_range", "fsync", "fstat"};
  const std::vector<std::string> reemplazo = mas(abrirMapa, {"open unnamed", "write", "sync_file_range"});
  return {
      {"a new map", nada, "mapa.txt", "mapa.txt", "", {}, {},
       mas(nuevoMapa, mas({"linkat", "close"}, sincronizarCarpeta)), "close",
       {{"open folder", EACCES, Paso::abrir},
        {"open unnamed", EIO, Paso::crear},
        {"write", ENOSPC, Paso::escribir},
        {"fsync", EIO, Paso::volcar},
        {"linkat", EEXIST, Paso::renombrar},
        {"close", EIO, Paso::cerrar}}},
      {"a new map where files cannot be unnamed", nada, "mapa.txt", "mapa.txt", "", {{"open unnamed", EOPNOTSUPP}}, {},
       mas({"open", "lstat", "open folder", "open unnamed", "open named", "write", "sync_file_range", "fsync", "fstat",
            "rename", "close"},
           sincronizarCarpeta),
       "close", {{"rename", EIO, Paso::renombrar}}},
      {"a new map through a dangling link",
       [](const std::string& c) {
         mkdir((c + "/sub").c_str(), 0755);
         ASSERT_EQ(symlink("sub/creado.txt", (c + "/enlace.txt").c_str()), 0);
       },
       "enlace.txt", "sub/creado.txt", "", {}, {},
       mas({"open", "lstat", "readlink", "readlink", "open folder", "open unnamed", "write", "sync_file_range", "fsync",
            "fstat", "linkat", "close"},
           sincronizarCarpeta),
       "close"},
      {"a replacement", mapaViejo(), "mapa.txt", "mapa.txt", viejo, {}, {},
       mas(reemplazo, mas(atributos, mas({"linkat", "close", "rename"}, sincronizarCarpeta))), "rename",
       {{"open", EACCES, Paso::abrir},
        {"open unnamed", EIO, Paso::crear},
        {"write", ENOSPC, Paso::escribir},
        {"fchown", EIO, Paso::atributos},
        {"fsync", EIO, Paso::volcar},
        {"linkat", EIO, Paso::renombrar},
        {"rename", EIO, Paso::renombrar}}},
      {"a replacement where files cannot be unnamed", mapaViejo(), "mapa.txt", "mapa.txt", viejo,
       {{"open unnamed", EOPNOTSUPP}}, {},
       mas(abrirMapa, mas({"open unnamed", "open named", "write", "sync_file_range"},
                          mas(atributos, mas({"close", "rename"}, sincronizarCarpeta)))),
       "rename"},
      {"in place: a second hard link", conEnlaceDuro(mapaViejo()), "mapa.txt", "mapa.txt", viejo, {}, {},
       mas(abrirMapa, mas(copiaYEnSuSitio, enSuSitio)), "fsync",
       {{"open to read", EIO, Paso::copia}, {"open unnamed", ENOSPC, Paso::copia}, {"fallocate", ENOSPC, Paso::escribir}}},
      {"in place: an old map longer than the new", conEnlaceDuro(mapaViejo(viejoLargo)), "mapa.txt", "mapa.txt",
       viejoLargo, {}, {}, mas(abrirMapa, mas(copiaYEnSuSitio, enSuSitio)), "fsync"},
      {"in place: an owner the new file cannot be given", mapaViejo(), "mapa.txt", "mapa.txt", viejo,
       {{"fchown", EPERM}}, {},
       mas(reemplazo, mas({"fchown", "fcntl lock", "open to read", "read", "read", "open unnamed", "write", "fchown",
                           "fchown group", "fchmod", "fsync", "linkat"},
                          mas(sincronizarCarpeta, enSuSitio))),
       "fsync"},
      {"in place: an ACL and an attribute the new file cannot be given",
       [](const std::string& c) {
         mapaViejo()(c);
         ASSERT_EQ(setxattr((c + "/mapa.txt").c_str(), "user.nivel", "1", 1, 0), 0);
         ASSERT_EQ(std::system(("setfacl -m u:4321:r-- '" + c + "/mapa.txt'").c_str()), 0);
       },
       "mapa.txt", "mapa.txt", viejo, {{"fsetxattr", EOPNOTSUPP}}, {},
       mas(reemplazo, mas({"fchown", "fchmod", "flistxattr", "flistxattr", "flistxattr", "fgetxattr", "fsetxattr"},
                          mas(copiaYEnSuSitio, enSuSitio))),
       "fsync"},
      {"in place: a rename refused", mapaViejo(), "mapa.txt", "mapa.txt", viejo, {{"rename", EXDEV}}, {},
       mas(reemplazo, mas(atributos, mas({"linkat", "close", "rename", "unlink"}, mas(copiaYEnSuSitio, enSuSitio)))),
       "fsync"},
      {"in place: no room can be reserved", conEnlaceDuro(mapaViejo()), "mapa.txt", "mapa.txt", viejo,
       {{"fallocate", EOPNOTSUPP}}, {},
       mas(abrirMapa, mas(copiaYEnSuSitio, {"fallocate", "fstat", "write", "write", "ftruncate", "fsync", "unlink"})),
       "fsync"},
      {"in place without a backup: the folder takes no new file", conEnlaceDuro(mapaViejo()), "mapa.txt",
       "mapa.txt", viejo, {{"open unnamed", EACCES}}, {},
       mas(abrirMapa, {"fcntl lock", "open to read", "read", "read", "open unnamed", "fallocate", "write", "ftruncate",
                       "fsync"}),
       "fsync", {}, true},
  };
}

// Calls whose failure fails no save: a hint, the folder's flush once the
// name is in place, the removal of a temporary name or a backup, a lock
// the file system does not keep (only another save's lock is waited for).
bool sinImportancia(const std::string& llamada) {
  return llamada == "sync_file_range" || llamada == "open folder to sync" || llamada == "fsync folder" ||
         llamada == "close folder" || llamada == "unlink" || llamada == "fcntl lock";
}

std::size_t ultima(const std::vector<std::string>& en, const std::string& llamada) {
  for (std::size_t i = en.size(); i-- > 0;)
    if (en[i] == llamada) return i;
  return en.size();
}

class Caminos : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/quindrel-caminos-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    raiz = plantilla;
    tubo = raiz + "/tubo";
    ASSERT_EQ(mkfifo(tubo.c_str(), 0600), 0);
    lector = open(tubo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lector, 0);
    const std::string borrado = raiz + "/borrado.txt";
    escribir(borrado, viejoLargo);
    abierto = open(borrado.c_str(), O_RDONLY);
    ASSERT_GE(abierto, 0);
    ASSERT_EQ(unlink(borrado.c_str()), 0);
    // Held open by another process: a name through this process's own
    // descriptors is written through the descriptor itself.
    duena = fork();
    ASSERT_GE(duena, 0);
    if (duena == 0) {
      pause();
      _exit(0);
    }
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, enchufe), 0);
  }
  void TearDown() override {
    antesDeLlamada = nullptr;
    for (int fd : {lector, abierto, enchufe[0], enchufe[1]})
      if (fd >= 0) close(fd);
    if (duena > 0) {
      kill(duena, SIGKILL);
      waitpid(duena, nullptr, 0);
    }
    std::error_code ignorado;
    std::filesystem::remove_all(raiz, ignorado);
  }
  // Every way, those in a folder of their own first: a pipe, a file whose
  // last name is gone and a socket of the process's own (refused) are the
  // fixture's.
  std::vector<Camino> caminos() {
    std::vector<Camino> todos = caminosEnCarpeta();
    const auto vaciar = [this] {
      std::string leido(4096, '\0');
      const ssize_t n = read(lector, leido.data(), leido.size());
      return n > 0 ? leido.substr(0, n) : std::string();
    };
    const auto contenido = [this] {
      std::string bytes(4096, '\0');
      const ssize_t n = pread(abierto, bytes.data(), bytes.size(), 0);
      return n >= 0 ? bytes.substr(0, n) : std::string();
    };
    const std::string porDescriptor = "/proc/" + std::to_string(duena) + "/fd/" + std::to_string(abierto);
    const std::vector<std::string> porElNombre = {"open", "open to create", "fstat", "fstat"};
    todos.push_back({"a pipe", nullptr, tubo, tubo, "", {}, {}, mas(porElNombre, {"write", "close"})});
    todos.back().leido = vaciar;
    todos.push_back(
        {"a full pipe", nullptr, tubo, tubo, "", {}, {{"write", EAGAIN}}, mas(porElNombre, {"write", "poll", "write", "close"})});
    todos.back().leido = vaciar;
    todos.push_back({"a file whose name is gone", nullptr, porDescriptor, porDescriptor, "", {}, {},
                     mas(porElNombre, {"fcntl lock", "fallocate", "write", "ftruncate", "fsync"})});
    todos.back().leido = contenido;
    // A socket it was not started with (an editor's display connection,
    // typed as /dev/fd/N) is no place for a map.
    for (const std::string& n : {"/proc/self/fd/" + std::to_string(enchufe[0]), "/dev/fd/" + std::to_string(enchufe[0])}) {
      todos.push_back({"an own socket that was not given", nullptr, n, n, "", {}, {}, {"fstat"}});
      todos.back().rechazo = ENXIO;
    }
    return todos;
  }
  std::string tubo;
  int lector = -1, abierto = -1, enchufe[2] = {-1, -1};
  pid_t duena = -1;
  // A fresh folder laid out for the way at hand.
  std::string preparar(const Camino& camino) {
    const std::string carpeta = raiz + "/c" + std::to_string(++carpetas);
    mkdir(carpeta.c_str(), 0755);
    camino.preparar(carpeta);
    return carpeta;
  }
  // Saves the new map the way at hand, with call `k` failed (or a signal).
  bool guardar(const Camino& camino, const std::string& carpeta, std::size_t k, int como, int conSenal = 0) {
    llamadas.clear();
    forzadas = camino.forzadas;
    primeras = camino.primeras;
    elegida = k;
    respuesta = como;
    senal = conSenal;
    antesDeLlamada = gancho;
    const std::string nombre = carpeta.empty() ? camino.nombre : carpeta + "/" + camino.nombre;
    resultado = escribirMapa(nombre.c_str(), nuevo);
    antesDeLlamada = nullptr;
    return static_cast<bool>(resultado);
  }
  Resultado resultado;
  std::string raiz;
  int carpetas = 0;
};

struct stat datosDe(const std::string& camino) {
  struct stat datos {};
  stat(camino.c_str(), &datos);
  return datos;
}

// Every way makes its calls in its order, and ends as it says: the new map
// where the name leads, or refused with nothing written.
TEST_F(Caminos, EachWayMakesItsCallsInOrder) {
  for (const Camino& camino : caminos()) {
    SCOPED_TRACE(camino.que + std::string(" ") + camino.nombre);
    const std::string carpeta = camino.preparar ? preparar(camino) : "";
    errno = 0;
    const bool bien = guardar(camino, carpeta, static_cast<std::size_t>(-1), 0);
    EXPECT_EQ(llamadas, camino.llamadas);
    EXPECT_EQ(bien, camino.rechazo == 0);
    EXPECT_EQ(resultado.error, camino.rechazo);
    const std::string queda = camino.leido ? camino.leido() : leer(carpeta + "/" + camino.mapa);
    EXPECT_EQ(queda, camino.rechazo == 0 ? nuevo : "");
  }
}

// A failed save says which step it failed at, whichever way it went, and
// with the error of the call that failed.
TEST_F(Caminos, AFailedSaveNamesTheStepItFailedAt) {
  for (Camino camino : caminos()) {
    for (const Fallo& fallo : camino.fallos) {
      SCOPED_TRACE(std::string(camino.que) + ", " + fallo.llamada);
      camino.primeras = {{fallo.llamada, fallo.error}};
      const std::string carpeta = preparar(camino);
      EXPECT_FALSE(guardar(camino, carpeta, static_cast<std::size_t>(-1), 0));
      EXPECT_EQ(resultado.error, fallo.error);
      EXPECT_EQ(errno, fallo.error);
      EXPECT_EQ(static_cast<int>(resultado.paso), static_cast<int>(fallo.paso));
    }
  }
}

// An error the maker of the bytes throws midway crosses the writer: every
// way leaves the folder as it was, and the signal mask and handlers too.
TEST_F(Caminos, AnErrorThrownWhileTheMapIsMadeLeavesEverythingAsItWas) {
  struct Error {};
  esperaDeSenales = Espera::soloAlConfirmar;
  for (const Camino& camino : caminosEnCarpeta()) {
    SCOPED_TRACE(camino.que);
    const std::string carpeta = preparar(camino);
    const std::set<std::string> antes = nombresEn(carpeta);
    sigset_t mascara, despues;
    sigemptyset(&mascara);
    sigaddset(&mascara, SIGUSR1);
    sigprocmask(SIG_SETMASK, &mascara, nullptr);
    forzadas = camino.forzadas;
    primeras = camino.primeras;
    elegida = static_cast<std::size_t>(-1);
    antesDeLlamada = gancho;
    const std::string nombre = carpeta + "/" + camino.nombre;
    EXPECT_THROW(escribirMapa(nombre.c_str(),
                              [](const Entrega& entregar) -> bool {
                                entregar("3\n333333\n");
                                throw Error{};
                              }),
                 Error);
    antesDeLlamada = nullptr;
    EXPECT_EQ(nombresEn(carpeta), antes);
    EXPECT_EQ(leer(carpeta + "/" + camino.mapa), camino.antes);
    sigprocmask(SIG_SETMASK, nullptr, &despues);
    for (int senal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1}) {
      EXPECT_EQ(sigismember(&despues, senal), senal == SIGUSR1) << senal;
      struct sigaction accion {};
      sigaction(senal, nullptr, &accion);
      if (senal != SIGUSR1) {
        EXPECT_EQ(accion.sa_handler, SIG_DFL) << senal;
      }
    }
  }
  esperaDeSenales = Espera::todoElGuardado;
  sigset_t nada;
  sigemptyset(&nada);
  sigprocmask(SIG_SETMASK, &nada, nullptr);
}

TEST_F(Caminos, EveryFailingCallOfEveryWayLeavesTheOldMapOrTheNew) {
  for (const Camino& camino : caminosEnCarpeta()) {
    SCOPED_TRACE(camino.que);
    const std::string modelo = preparar(camino);
    ASSERT_TRUE(guardar(camino, modelo, static_cast<std::size_t>(-1), 0));
    const std::vector<std::string>& todas = camino.llamadas;
    const std::size_t compromiso = ultima(todas, camino.compromiso);
    ASSERT_LT(compromiso, todas.size()) << camino.compromiso << " never called";
    // What a save that went well leaves: the new map with the old one's mode
    // and owner, and no other new name.
    const struct stat hecho = datosDe(modelo + "/" + camino.mapa);
    EXPECT_EQ(leer(modelo + "/" + camino.mapa), nuevo);
    const std::size_t primeraEscrituraDelMapa = ultima(todas, "fallocate");
    for (std::size_t k = 0; k < todas.size(); ++k) {
      for (int error : {EIO, ENOSPC}) {
        SCOPED_TRACE("call " + std::to_string(k) + ": " + todas[k] + " failing with " + std::strerror(error));
        const std::string carpeta = preparar(camino);
        const std::set<std::string> nombresAntes = nombresEn(carpeta);
        const struct stat antes = datosDe(carpeta + "/" + camino.mapa);
        errno = 0;
        const bool bien = guardar(camino, carpeta, k, error);
        EXPECT_EQ(bien, k > compromiso || sinImportancia(todas[k]));
        const std::string mapa = carpeta + "/" + camino.mapa;
        std::set<std::string> nombres = nombresEn(carpeta);
        if (bien) {
          EXPECT_EQ(leer(mapa), nuevo);
          const struct stat ahora = datosDe(mapa);
          EXPECT_EQ(ahora.st_mode, hecho.st_mode);
          EXPECT_EQ(ahora.st_uid, hecho.st_uid);
          EXPECT_EQ(ahora.st_gid, hecho.st_gid);
          nombres.erase(camino.mapa.substr(0, camino.mapa.find('/')));
        } else {
          EXPECT_EQ(errno, error);
          if (!camino.sinCopia || k < primeraEscrituraDelMapa) {
            EXPECT_EQ(leer(mapa), camino.antes);
          }
          if (!camino.antes.empty()) {
            const struct stat ahora = datosDe(mapa);
            EXPECT_EQ(ahora.st_mode, antes.st_mode);
            EXPECT_EQ(ahora.st_uid, antes.st_uid);
            EXPECT_EQ(ahora.st_gid, antes.st_gid);
            EXPECT_EQ(ahora.st_ino, antes.st_ino) << "the old file is the one there";
          } else if (!(todas[k] == "fstat" && todas[k - 1] == "open to create")) {
            // (The empty file made through a dangling link is removed once
            // it is known to be that file: a failed fstat leaves it.)
            EXPECT_EQ(datosDe(mapa).st_ino, 0u) << "a failed new map leaves no file";
          }
        }
        std::set<std::string> esperados = nombresAntes;
        esperados.erase(camino.mapa.substr(0, camino.mapa.find('/')));
        nombres.erase(camino.mapa.substr(0, camino.mapa.find('/')));
        if (todas[k] == "unlink") {  // a backup that could not be removed stays, told by nothing
          EXPECT_EQ(nombres.size(), esperados.size() + 1);
        } else {
          EXPECT_EQ(nombres, esperados) << "a file was left beside the map";
        }
      }
    }
  }
}

// A failure while the map is written in place puts the old bytes back from
// the backup; where putting them back fails too, the backup stays beside the
// map, holding the old map.
TEST_F(Caminos, EachCallOfPuttingTheOldMapBackFailedLeavesTheBackup) {
  const std::vector<Camino> todos = caminosEnCarpeta();
  const Camino camino = *std::find_if(todos.begin(), todos.end(), [](const Camino& c) {
    return std::string(c.que) == "in place: an old map longer than the new";
  });
  const std::string modelo = preparar(camino);
  ASSERT_TRUE(guardar(camino, modelo, static_cast<std::size_t>(-1), 0));
  // Cutting the map to length fails once the new bytes are in: a mix.
  static std::size_t corte;
  corte = ultima(llamadas, "ftruncate");
  const std::string carpeta = preparar(camino);
  EXPECT_FALSE(guardar(camino, carpeta, corte, EIO));
  EXPECT_EQ(leer(carpeta + "/mapa.txt"), viejoLargo) << "the backup put the old map back";
  EXPECT_EQ(nombresEn(carpeta), (std::set<std::string>{"mapa.txt", "otro-nombre.txt"}));
  const std::vector<std::string> conRestauracion = llamadas;
  for (std::size_t k = corte + 1; k < conRestauracion.size(); ++k) {
    SCOPED_TRACE("restore call " + std::to_string(k) + ": " + conRestauracion[k]);
    const std::string otra = preparar(camino);
    static std::size_t segunda;
    segunda = k;
    llamadas.clear();
    antesDeLlamada = [](const char* llamada) {
      llamadas.push_back(llamada);
      return llamadas.size() - 1 == corte || llamadas.size() - 1 == segunda ? EIO : 0;
    };
    errno = 0;
    EXPECT_FALSE(escribirMapa((otra + "/mapa.txt").c_str(), nuevo));
    antesDeLlamada = nullptr;
    EXPECT_EQ(errno, EIO) << "the first failure is the one told";
    std::string copia;
    for (const std::string& n : nombresEn(otra))
      if (n.rfind(".quindrel-copia-", 0) == 0) copia = n;
    ASSERT_NE(copia, "") << "the map may be mixed: its backup must stay";
    EXPECT_EQ(leer(otra + "/" + copia), viejoLargo);
  }
}

// SIGTERM and SIGINT wait for the save, which ends whole, new; SIGKILL at
// any call leaves the old map or the new, except where writing in place:
// a mixed map, with the backup beside it holding the old one.
TEST_F(Caminos, KilledAtEveryCallOfEveryWayNothingIsLost) {
  int nuevos = 0, viejos = 0, mezclados = 0;
  for (const Camino& camino : caminosEnCarpeta()) {
    SCOPED_TRACE(camino.que);
    const std::size_t total = camino.llamadas.size();
    for (int senalElegida : {SIGTERM, SIGINT, SIGKILL}) {
      for (std::size_t k = 0; k < total; ++k) {
        SCOPED_TRACE(std::string(strsignal(senalElegida)) + " at call " + std::to_string(k));
        const std::string carpeta = preparar(camino);
        const std::set<std::string> nombresAntes = nombresEn(carpeta);
        const pid_t hijo = fork();
        ASSERT_GE(hijo, 0);
        if (hijo == 0) {
          guardar(camino, carpeta, k, 0, senalElegida);
          _exit(0);
        }
        int estado = 0;
        ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
        EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == senalElegida) << "the signal ended the save";
        const std::string mapa = leer(carpeta + "/" + camino.mapa);
        std::set<std::string> extra;
        for (const std::string& n : nombresEn(carpeta))
          if (!nombresAntes.count(n)) extra.insert(n);
        extra.erase(camino.mapa.substr(0, camino.mapa.find('/')));
        if (senalElegida != SIGKILL) {
          EXPECT_EQ(mapa, nuevo) << "the save ended before the signal acted";
          EXPECT_EQ(extra, std::set<std::string>{});
          continue;
        }
        ++(mapa == nuevo ? nuevos : mapa == camino.antes ? viejos : mezclados);
        std::string copia;
        for (const std::string& n : extra) {
          EXPECT_EQ(n.rfind(".quindrel-", 0), 0u) << n;
          if (n.rfind(".quindrel-copia-", 0) == 0) copia = n;
        }
        if (mapa != nuevo && mapa != camino.antes) {
          EXPECT_STREQ(camino.compromiso, "fsync") << "only in place may a map be mixed";
          if (!camino.sinCopia) {
            ASSERT_NE(copia, "") << "a mixed map without its backup";
            EXPECT_EQ(leer(carpeta + "/" + copia), camino.antes);
          }
        }
      }
    }
  }
  std::printf("SIGKILL at every call: %d left the new map, %d the old, %d a mix beside its backup\n",
              nuevos, viejos, mezclados);
  EXPECT_GT(viejos, 0);
  EXPECT_GT(nuevos, 0);
  EXPECT_GT(mezclados, 0) << "no kill landed between the first write in place and its end";
}

// Another program renames its own file over the map while a replacement
// is put in place, and the other file cannot be put back: the save fails,
// and the other program's file stays, under the temporary name, untouched.
std::string carpetaDelCruce;
int cruzar(const char* llamada) {
  if (std::strcmp(llamada, "rename") == 0) {
    std::rename((carpetaDelCruce + "/ajeno.txt").c_str(), (carpetaDelCruce + "/mapa.txt").c_str());
    return 0;
  }
  return std::strcmp(llamada, "rename back") == 0 ? EIO : 0;
}

TEST_F(Caminos, AnotherFileThatCannotBePutBackIsNeverRemoved) {
  const std::string cruce = raiz + "/cruce";
  ASSERT_EQ(mkdir(cruce.c_str(), 0755), 0);
  carpetaDelCruce = cruce;
  escribir(cruce + "/mapa.txt", viejo);
  escribir(cruce + "/ajeno.txt", "del otro programa\n");
  antesDeLlamada = cruzar;
  const Resultado hecho = escribirMapa((cruce + "/mapa.txt").c_str(), nuevo);
  antesDeLlamada = nullptr;
  EXPECT_FALSE(hecho);
  EXPECT_EQ(hecho.error, ESTALE);
  std::set<std::string> nombres = nombresEn(cruce);
  ASSERT_EQ(nombres.size(), 2u);
  ASSERT_EQ(nombres.count("mapa.txt"), 1u);
  nombres.erase("mapa.txt");
  EXPECT_EQ(nombres.begin()->rfind(".quindrel-guardando-", 0), 0u);
  EXPECT_EQ(leer(cruce + "/" + *nombres.begin()), "del otro programa\n");
  EXPECT_EQ(leer(cruce + "/mapa.txt"), nuevo);
}

// The backup of a map written in place gets the map's owner and mode where
// it may; what the saver's rights or the file system refuse (an owner a
// user namespace does not map, a FAT stick through FUSE, another user's
// stick) is not given, and the save goes on. A failing disk fails it.
std::string llamadaNegada;
int errorNegado;
int negar(const char* llamada) { return llamadaNegada == llamada ? errorNegado : 0; }

TEST_F(Caminos, ABackupTakesWhatOwnerAndModeItMayAndTheSaveGoesOn) {
  const struct {
    const char* llamada;
    int error;
    bool guardado;
  } casos[] = {{"fchown", EINVAL, true}, {"fchown", EPERM, true}, {"fchmod", ENOSYS, true},
               {"fchmod", EPERM, true},  {"fchown", EIO, false},  {"fchmod", EIO, false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.llamada) + " " + std::strerror(caso.error));
    const std::string carpeta = raiz + "/" + caso.llamada + std::to_string(caso.error);
    mkdir(carpeta.c_str(), 0755);
    escribir(carpeta + "/mapa.txt", viejo);
    ASSERT_EQ(link((carpeta + "/mapa.txt").c_str(), (carpeta + "/otro.txt").c_str()), 0);
    llamadaNegada = caso.llamada;
    errorNegado = caso.error;
    antesDeLlamada = negar;
    const Resultado hecho = escribirMapa((carpeta + "/mapa.txt").c_str(), nuevo);
    antesDeLlamada = nullptr;
    EXPECT_EQ(static_cast<bool>(hecho), caso.guardado) << std::strerror(hecho.error);
    EXPECT_EQ(leer(carpeta + "/otro.txt"), caso.guardado ? nuevo : viejo);
    EXPECT_EQ(nombresEn(carpeta), (std::set<std::string>{"mapa.txt", "otro.txt"}));
  }
}

// A socket of the process's own that it was not started with is refused,
// and nothing is sent through it.
TEST_F(Caminos, AnOwnSocketThatWasNotGivenIsRefused) {
  int rechazados = 0;
  for (const Camino& camino : caminos()) {
    if (camino.rechazo == 0) continue;
    SCOPED_TRACE(camino.nombre);
    ++rechazados;
    const Resultado hecho = escribirMapa(camino.nombre.c_str(), nuevo);
    EXPECT_FALSE(hecho);
    EXPECT_EQ(hecho.error, camino.rechazo);
  }
  EXPECT_EQ(rechazados, 2);
  char byte;
  EXPECT_EQ(recv(enchufe[1], &byte, 1, MSG_DONTWAIT), -1) << "something was sent";
}

// A pipe and a file with no name left are written through the descriptor
// the name opened, without a backup: each failing call is told. A pipe
// whose buffer is full is waited for.
TEST_F(Caminos, PipesAndNamelessFilesTellEveryFailingCall) {
  for (const Camino& camino : caminos()) {
    if (camino.preparar || camino.rechazo != 0) continue;
    SCOPED_TRACE(camino.que);
    const std::vector<std::string>& todas = camino.llamadas;
    for (std::size_t k = 0; k < todas.size(); ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + ": " + todas[k]);
      errno = 0;
      const bool bien = guardar(camino, "", k, EIO);
      EXPECT_EQ(bien, sinImportancia(todas[k]));
      if (!bien) {
        EXPECT_EQ(errno, EIO);
      }
      camino.leido();
    }
  }
}

}  // namespace
