#include "escritura.h"
#include "atributos.h"
#include "llamadas.h"
#include "restos.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

int plazoSinAvanceMs = 10000;
void (*alEsperarOtroGuardado)() = nullptr;
void (*mientrasEspera)() = nullptr;
Espera esperaDeSenales = Espera::todoElGuardado;
bool volcarCadaArchivoNuevo = true;

namespace {

constexpr int senalesQueTerminan[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The new file's temporary name while its bytes are made, which the signal
// handler removes before a signal ends the program, if it still names that
// file.
struct Temporal {
  volatile sig_atomic_t puesto;
  int carpeta;
  dev_t dispositivo;
  ino_t nodo;
  char nombre[NAME_MAX + 1];
};
Temporal temporalPorQuitar;

// The backup a failed save in place had to leave, for its Resultado.
std::string copiaQueQueda;

// Removes the temporary name, if it still names the new file; only calls
// a signal handler may make.
void quitarTemporal() {
  const Temporal& t = temporalPorQuitar;
  struct stat ahora {};
  if (t.puesto && ::fstatat(t.carpeta, t.nombre, &ahora, AT_SYMLINK_NOFOLLOW) == 0 &&
      ahora.st_dev == t.dispositivo && ahora.st_ino == t.nodo)
    ::unlinkat(t.carpeta, t.nombre, 0);
}

// Runs with the signal's default action already back and the signal not
// blocked, so raising it again acts at once.
void alTerminar(int senal) {
  quitarTemporal();
  ::raise(senal);
}

// The terminating signals, to block or let through.
sigset_t queTerminan() {
  sigset_t senales;
  sigemptyset(&senales);
  for (int senal : senalesQueTerminan) sigaddset(&senales, senal);
  return senales;
}

// Lets the terminating signals through while the output is being made,
// where the writer waits only for the calls that commit it.
Productor conSenales(const Productor& producir) {
  if (esperaDeSenales == Espera::todoElGuardado) return producir;
  return [&producir](const Entrega& entregar) {
    struct Desbloqueadas {
      sigset_t senales = queTerminan();
      Desbloqueadas() { sigprocmask(SIG_UNBLOCK, &senales, nullptr); }
      ~Desbloqueadas() { sigprocmask(SIG_BLOCK, &senales, nullptr); }
    } desbloqueadas;
    return producir(entregar);
  };
}

// The new file of a save of the map of inode `mapa` in `carpeta`: unnamed
// where the file system can, else named `temporal`.
int crear(int carpeta, mode_t modo, ino_t mapa, std::string& temporal) {
  const Etapa etapa(Paso::crear);
  return crearArchivo(carpeta, modo, prefijoDe(prefijoDeTemporal, mapa), temporal);
}

// Flushes a new file's bytes to the disk before it takes a name.
bool volcar(int fd) {
  const Etapa etapa(Paso::volcar);
  return llamar("fsync", [&] { return ::fsync(fd); }) == 0;
}

// Gives an unnamed new file its temporary name before it is put in place.
bool nombrar(int fd, int carpeta, ino_t mapa, std::string& temporal) {
  const Etapa etapa(Paso::renombrar);
  return nombrarTemporal(fd, carpeta, prefijoDe(prefijoDeTemporal, mapa), temporal);
}

// Writes the map into the new file `nuevo`, named `temporal` in `carpeta`
// (or unnamed), with the signal handler knowing that name meanwhile.
bool escribirNuevoArchivo(int nuevo, int carpeta, const std::string& temporal, const Productor& producir) {
  Temporal& t = temporalPorQuitar;
  struct stat datos {};
  if (!temporal.empty() && temporal.size() <= NAME_MAX && ::fstat(nuevo, &datos) == 0) {
    t.carpeta = carpeta;
    t.dispositivo = datos.st_dev;
    t.nodo = datos.st_ino;
    std::memcpy(t.nombre, temporal.c_str(), temporal.size() + 1);
    t.puesto = 1;
  }
  // The name goes with the signal handler's knowledge of it, and a named
  // file whose making an error cut short goes too.
  struct Olvidar {
    int excepciones = std::uncaught_exceptions();
    ~Olvidar() {
      if (std::uncaught_exceptions() > excepciones) quitarTemporal();
      temporalPorQuitar.puesto = 0;
    }
  } olvidar;
  return escribirTrozos(nuevo, conSenales(producir));
}

// Cuts the file open at `fd` to `largo` bytes. fusefat refuses (EPERM) to
// cut a file to the length it has: that is no failure.
bool cortar(int fd, off_t largo) {
  if (llamar("ftruncate", [&] { return ::ftruncate(fd, largo); }) == 0) return true;
  const int error = errno;
  struct stat datos {};
  if (error == EPERM && ::fstat(fd, &datos) == 0 && datos.st_size == largo) return true;
  errno = error;
  return false;
}

// Writes `bytes` over the file open at `fd` from its start and cuts it to
// their length.
bool sobrescribir(int fd, std::string_view bytes) {
  // Reserve the room first, so that a full disk shows before the old bytes
  // are touched. Where the file system cannot reserve, a map longer than
  // the file gets its tail, past the old end, written first, for the same
  // reason: failing there, the file is cut back to its old length,
  // untouched.
  const Etapa etapa(Paso::escribir);
  std::size_t desdeElPrincipio = bytes.size();
  if (llamar("fallocate", [&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size()));
      }) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    struct stat datos {};
    if (llamar("fstat", [&] { return ::fstat(fd, &datos); }) != 0) return false;
    const auto viejo = static_cast<std::size_t>(datos.st_size);
    if (viejo < bytes.size()) {
      if (escribirTodo(fd, bytes.substr(viejo), static_cast<off_t>(viejo))) {
        desdeElPrincipio = viejo;
      } else if (errno != EPERM) {
        const ConservarError conservar;
        llamar("ftruncate", [&] { return ::ftruncate(fd, static_cast<off_t>(viejo)); });
        return false;
      }
      // fusefat refuses a write that starts at the file's end, though not
      // one that runs past it: there the map is written from its start,
      // and a full disk shows only once old bytes are written over, to be
      // put back as after any failed write.
    }
  }
  return escribirTodo(fd, bytes.substr(0, desdeElPrincipio), 0) && cortar(fd, static_cast<off_t>(bytes.size())) &&
         llamar("fsync", [&] { return ::fsync(fd); }) == 0;
}

// What a save in place keeps of the old map: its bytes, to be put back on
// a failure, and the backup that holds them beside it.
struct Copia {
  std::string viejos;
  bool leidos = false;  // whether `viejos` holds the old map
  std::string nombre;   // the backup's name in the folder; empty where none was made
};

// Reads the old map open at `fd` into `copia`. Rumbo::hecho, and nothing
// read, where the saver may not read it.
Rumbo leerViejos(int fd, Copia& copia) {
  const Descriptor lector(
      llamar("open to read", [&] { return ::open(caminoDe(fd).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); }));
  if (lector < 0) return errno == EACCES || errno == EPERM ? Rumbo::hecho : Rumbo::fallido;
  copia.viejos.clear();
  char bloque[1 << 16];
  for (;;) {
    const ssize_t n = llamar("read", [&] { return ::read(lector, bloque, sizeof bloque); });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Rumbo::fallido;
    if (n == 0) break;
    copia.viejos.append(bloque, static_cast<std::size_t>(n));
  }
  copia.leidos = true;
  return Rumbo::hecho;
}

// The backup is the old map's, so only who could read the map may read it:
// the map's owner and group where the saver may give them (a member may
// give its group), else a group that gets no more than the others. What
// the saver's rights or the file system refuse (a stick of FAT, an owner a
// user namespace does not map) is not given: the backup keeps the 0600 it
// was made with; only a failure of the disk fails the save.
bool permisosDeLaCopia(int nueva, const struct stat& datos) {
  const mode_t modo = datos.st_mode & 0666;
  mode_t dado = (modo & ~0070) | (modo & 07) << 3;
  if (llamar("fchown", [&] { return ::fchown(nueva, datos.st_uid, datos.st_gid); }) == 0 ||
      (esNegativa(errno) &&
       llamar("fchown group", [&] { return ::fchown(nueva, static_cast<uid_t>(-1), datos.st_gid); }) == 0)) {
    dado = modo;
  } else if (!esNegativa(errno)) {
    return false;
  }
  return llamar("fchmod", [&] { return ::fchmod(nueva, dado); }) == 0 || esNegativa(errno);
}

// Copies the file open at `fd` to a new file in its folder, flushed and
// named (without `conNombre`, none is made), into `copia`. Rumbo::fallido
// for a backup that cannot be made (no room: errno says it); Rumbo::hecho
// with no name where the folder takes no new file or the file cannot be
// read, so that none can be made.
Rumbo hacerCopia(int fd, const struct stat& datos, int carpeta, bool conNombre, Copia& copia) {
  const Etapa etapa(Paso::copia);
  if (leerViejos(fd, copia) == Rumbo::fallido) return Rumbo::fallido;
  if (!copia.leidos || !conNombre) return Rumbo::hecho;
  const std::string prefijo = prefijoDe(prefijoDeCopia, datos.st_ino);
  const int nueva = crearArchivo(carpeta, 0600, prefijo, copia.nombre);
  if (nueva < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? Rumbo::hecho : Rumbo::fallido;
  const bool bien = escribirTodo(nueva, copia.viejos) && permisosDeLaCopia(nueva, datos) &&
                    llamar("fsync", [&] { return ::fsync(nueva); }) == 0 &&
                    nombrarTemporal(nueva, carpeta, prefijo, copia.nombre);
  if (!bien) borrar(carpeta, copia.nombre);
  soltar(nueva);
  if (!bien) return Rumbo::fallido;
  sincronizarCarpeta(carpeta);
  return Rumbo::hecho;
}

// Two saves writing one file in place at once would mix their bytes: each
// takes the whole file for its write and restore, by a lock of the open
// file description (which NFS passes to its lock manager), so that the
// last one wins whole. It waits for another save as long as
// plazoSinAvanceMs says, and fails with EAGAIN after that; waiting without
// end, a signal that ends the program ends the wait. Where the file system
// keeps no such locks, the file is written as it would be without.
bool tomarElArchivo(int fd) {
  const Etapa etapa(Paso::esperar);
  struct flock cerrojo {};
  cerrojo.l_type = F_WRLCK;
  cerrojo.l_whence = SEEK_SET;  // from 0, of length 0: the whole file, however long
  const auto otroLoTiene = [] { return errno == EAGAIN || errno == EACCES; };
  if (plazoSinAvanceMs < 0) {
    const sigset_t terminan = queTerminan();
    if (esperaDeSenales == Espera::soloAlConfirmar) sigprocmask(SIG_UNBLOCK, &terminan, nullptr);
    // A second of looking first, so that a longer wait can be told.
    const auto dicho = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int hecho = llamar("fcntl lock", [&] { return ::fcntl(fd, F_OFD_SETLK, &cerrojo); });
    while (hecho != 0 && otroLoTiene() && std::chrono::steady_clock::now() < dicho) {
      const timespec poco{0, 20 * 1000 * 1000};
      ::nanosleep(&poco, nullptr);
      hecho = llamar("fcntl lock", [&] { return ::fcntl(fd, F_OFD_SETLK, &cerrojo); });
    }
    if (hecho != 0 && otroLoTiene()) {
      if (alEsperarOtroGuardado) alEsperarOtroGuardado();
      do {
        hecho = llamar("fcntl lock", [&] { return ::fcntl(fd, F_OFD_SETLKW, &cerrojo); });
      } while (hecho != 0 && errno == EINTR);
    }
    if (esperaDeSenales == Espera::soloAlConfirmar) {
      const ConservarError conservar;
      sigprocmask(SIG_BLOCK, &terminan, nullptr);
    }
    return hecho == 0 || !otroLoTiene();
  }
  const auto hasta = std::chrono::steady_clock::now() + std::chrono::milliseconds(plazoSinAvanceMs);
  for (;;) {
    if (llamar("fcntl lock", [&] { return ::fcntl(fd, F_OFD_SETLK, &cerrojo); }) == 0) return true;
    if (!otroLoTiene()) return true;
    if (std::chrono::steady_clock::now() >= hasta) return fallar(EAGAIN), false;
    if (mientrasEspera) mientrasEspera();
    const timespec poco{0, 20 * 1000 * 1000};
    ::nanosleep(&poco, nullptr);
  }
}

// Makes the map open at `fd` the backup named `copia` in `carpeta`, by
// sharing the backup's blocks (FICLONE: btrfs, xfs), flushed.
bool compartirCopia(int fd, int carpeta, const std::string& copia) {
  const Descriptor fuente(llamar("open backup", [&] { return ::openat(carpeta, copia.c_str(), O_RDONLY | O_CLOEXEC); }));
  struct stat datos {};
  // Of the backup's length first: a clone whose last block is partial must
  // end where both files end.
  return fuente >= 0 && llamar("fstat", [&] { return ::fstat(fuente, &datos); }) == 0 &&
         llamar("ftruncate", [&] { return ::ftruncate(fd, datos.st_size); }) == 0 &&
         llamar("ioctl FICLONE", [&] { return ::ioctl(fd, FICLONE, static_cast<int>(fuente)); }) == 0 &&
         llamar("fsync", [&] { return ::fsync(fd); }) == 0;
}

// The folder open at `carpeta`, as the kernel names it.
std::string caminoDeLaCarpeta(int carpeta) {
  char camino[PATH_MAX];
  const ssize_t n = ::readlink(caminoDe(carpeta).c_str(), camino, sizeof camino - 1);
  return n > 0 ? std::string(camino, static_cast<std::size_t>(n)) : std::string(".");
}

// In place, with a backup of the old bytes beside the file where one can be
// made (and `conCopia`); the old bytes are kept in memory too, to be put
// back on a failure. `carpeta` is the file's folder, or -1 where it has
// none (a file whose last name is gone): then without either.
bool escribirEnSuSitio(int fd, const struct stat& datos, int carpeta, bool conCopia, const Productor& producir) {
  std::string bytes;
  if (!reunir(conSenales(producir), bytes)) return false;
  if (!tomarElArchivo(fd)) return false;
  Copia copia;
  if (carpeta >= 0 && hacerCopia(fd, datos, carpeta, conCopia, copia) == Rumbo::fallido) return false;
  if (sobrescribir(fd, bytes)) {
    borrar(carpeta, copia.nombre);
    return true;
  }
  // The old bytes go back wherever they were read, with a backup or
  // without; where writing them fails too (a copy-on-write file system
  // needs room to overwrite, and the disk is full), the map takes the
  // backup's blocks, which needs none; where that fails as well, the backup
  // stays and the failure names it. Only a map that could not be read may
  // be left mixed. The failure is told either way.
  const ConservarError conservar;
  if ((copia.leidos && sobrescribir(fd, copia.viejos)) ||
      (!copia.nombre.empty() && compartirCopia(fd, carpeta, copia.nombre))) {
    borrar(carpeta, copia.nombre);
  } else if (!copia.nombre.empty()) {
    copiaQueQueda = caminoDeLaCarpeta(carpeta) + "/" + copia.nombre;
  }
  return false;
}

// A device, a pipe, or a descriptor of this process's own: the bytes go
// through as they come, where the descriptor stands.
bool escribirEspecial(int fd, const Productor& producir) {
  const Etapa etapa(Paso::escribir);
  std::optional<ConservarError> error;
  return producir([&](std::string_view trozo) {
    if (escribirTodo(fd, trozo, -1, plazoSinAvanceMs)) return true;
    error.emplace();
    return false;
  });
}

// Whether `carpeta`, a folder as the kernel resolves it, holds this
// process's descriptors: /proc/self/fd or a thread's, told by what the
// kernel says the folders are, not by a process id, which differs in a PID
// namespace that sees its parent's /proc.
bool esCarpetaDeDescriptores(const std::string& carpeta) {
  // Most folders a map is saved in are no part of /proc: one call says so.
  struct statfs sistema {};
  if (::statfs(carpeta.c_str(), &sistema) != 0 || sistema.f_type != PROC_SUPER_MAGIC) return false;
  struct stat esta {};
  if (::stat(carpeta.c_str(), &esta) != 0) return false;
  const auto es = [&](const std::string& propia) {
    struct stat datos {};
    return ::stat(propia.c_str(), &datos) == 0 && mismoArchivo(datos, esta);
  };
  if (es("/proc/self/fd")) return true;
  DIR* hilos = ::opendir("/proc/self/task");
  if (!hilos) return false;
  bool propia = false;
  while (const dirent* hilo = propia ? nullptr : ::readdir(hilos)) {
    propia = hilo->d_name[0] != '.' && es(std::string("/proc/self/task/") + hilo->d_name + "/fd");
  }
  ::closedir(hilos);
  return propia;
}

// The descriptor of this process that `nombre` reaches through /proc, or
// -1 when the name does not go through one. Each link on the way is
// followed as the kernel follows it, at most 40 of them.
int descriptorDelNombre(const char* nombre) {
  std::string camino = nombre;
  for (int enlaces = 0; enlaces <= 40; ++enlaces) {
    const std::size_t barra = camino.rfind('/');
    const std::string carpeta = barra == std::string::npos ? "." : barra == 0 ? "/" : camino.substr(0, barra);
    const std::string ultimo = barra == std::string::npos ? camino : camino.substr(barra + 1);
    char real[PATH_MAX];
    if (!::realpath(carpeta.c_str(), real)) return -1;
    const std::string resuelta = real;
    if (esCarpetaDeDescriptores(resuelta)) {
      const bool numero = !ultimo.empty() && ultimo.size() < 10 && ultimo.find_first_not_of("0123456789") == std::string::npos;
      return numero ? std::stoi(ultimo) : -1;
    }
    const std::string entero = resuelta + (resuelta == "/" ? "" : "/") + ultimo;
    char destino[PATH_MAX];
    const ssize_t n = ::readlink(entero.c_str(), destino, sizeof destino - 1);
    if (n < 0) return -1;  // no link: the name leads to no descriptor
    destino[n] = '\0';
    camino = destino[0] == '/' ? std::string(destino) : resuelta + "/" + destino;
  }
  return -1;
}

// Puts the new map, named `temporal`, in the old one's place. The two are
// exchanged, so that what stood at the name can be checked to be the file
// the save opened: another file renamed there meanwhile, which the kernel
// never judged, is swapped back and the save fails (ESTALE). The old map,
// under the temporary name now, then goes; that it cannot go fails nothing,
// the map being in place. Where exchanges are refused, a plain rename. A
// SIGKILL after the exchange leaves the old map under the temporary name;
// one between the two exchanges, the other file.
Rumbo ponerEnSuLugar(int carpeta, std::string& temporal, const std::string& nombre, const struct stat& datos) {
  const Etapa etapa(Paso::renombrar);
  const auto refusada = [](int error) { return error == EPERM || error == EBUSY || error == EXDEV ? Rumbo::enSuSitio : Rumbo::fallido; };
  if (llamar("rename", [&] {
        return ::renameat2(carpeta, temporal.c_str(), carpeta, nombre.c_str(), RENAME_EXCHANGE);
      }) != 0) {
    if (errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS) return refusada(errno);
    // No exchange (ext2, FUSE): a plain rename replaces whatever the name
    // leads to, so it must still lead to the map first opened; another
    // program's map renamed there meanwhile stays, and the save fails.
    struct stat ahora {};
    if (llamar("fstatat", [&] { return ::fstatat(carpeta, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW); }) != 0)
      return Rumbo::fallido;
    if (!mismoArchivo(ahora, datos)) return fallar(ESTALE), Rumbo::fallido;
    if (::renameat(carpeta, temporal.c_str(), carpeta, nombre.c_str()) != 0) return fallar(errno), refusada(errno);
    temporal.clear();
    return Rumbo::hecho;
  }
  struct stat fuera {};
  const bool visto = ::fstatat(carpeta, temporal.c_str(), &fuera, AT_SYMLINK_NOFOLLOW) == 0;
  if (!visto || !mismoArchivo(fuera, datos)) {
    fallar(visto ? ESTALE : errno);
    const ConservarError conservar;
    // Where the other file cannot be put back, the temporary name holds it
    // now: no longer this save's, it is never removed.
    if (llamar("rename back", [&] {
          return ::renameat2(carpeta, temporal.c_str(), carpeta, nombre.c_str(), RENAME_EXCHANGE);
        }) != 0)
      temporal.clear();
    return Rumbo::fallido;
  }
  ::unlinkat(carpeta, temporal.c_str(), 0);
  temporal.clear();
  return Rumbo::hecho;
}

// The new map made unnamed beside the old one, then put in its place.
Rumbo reemplazar(int fd, const struct stat& datos, int carpeta, const std::string& nombre, const Productor& producir) {
  std::string temporal;
  Descriptor nuevo(crear(carpeta, 0600, datos.st_ino, temporal));
  if (nuevo < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? Rumbo::enSuSitio : Rumbo::fallido;
  banderasPrevias(fd, nuevo);
  Rumbo rumbo =
      escribirNuevoArchivo(nuevo, carpeta, temporal, producir) ? copiarAtributos(fd, datos, nuevo) : Rumbo::fallido;
  if (rumbo == Rumbo::hecho && (!volcar(nuevo) || !nombrar(nuevo, carpeta, datos.st_ino, temporal)))
    rumbo = Rumbo::fallido;
  if (rumbo != Rumbo::hecho) {
    nuevo.cerrar();
  } else if (!nuevo.cerrarComprobando()) {
    rumbo = Rumbo::fallido;
  }
  if (rumbo == Rumbo::hecho) rumbo = ponerEnSuLugar(carpeta, temporal, nombre, datos);
  if (rumbo != Rumbo::hecho) {
    borrar(carpeta, temporal);
    return rumbo;
  }
  sincronizarCarpeta(carpeta);
  return Rumbo::hecho;
}

// Gives the new file `fd`, named `temporal`, the name `nombre` only if that
// is still free, and forgets the temporary name. Where renames take no
// flags (NFS, FUSE), a hard link, which fails on a name in use, names it;
// where there are no hard links either, the name is found free and the file
// renamed to it at once, as git does.
bool nombrarSiLibre(int carpeta, std::string& temporal, const std::string& nombre, int fd) {
  const Etapa etapa(Paso::renombrar);
  if (llamar("rename", [&] {
        return ::renameat2(carpeta, temporal.c_str(), carpeta, nombre.c_str(), RENAME_NOREPLACE);
      }) == 0) {
    temporal.clear();
    return true;
  }
  if (errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  struct stat datos {};
  if (llamar("link", [&] { return ::linkat(carpeta, temporal.c_str(), carpeta, nombre.c_str(), 0); }) == 0 ||
      // On NFS a lost reply turns a link made into EEXIST: the count says.
      (errno == EEXIST && ::fstat(fd, &datos) == 0 && datos.st_nlink == 2)) {
    borrar(carpeta, temporal);
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return false;
  if (llamar("fstatat", [&] { return ::fstatat(carpeta, nombre.c_str(), &datos, AT_SYMLINK_NOFOLLOW); }) == 0)
    return fallar(EEXIST), false;
  if (errno != ENOENT) return false;
  if (llamar("rename", [&] { return ::renameat(carpeta, temporal.c_str(), carpeta, nombre.c_str()); }) != 0) return false;
  temporal.clear();
  return true;
}

// A map where no file was: written unnamed, then given the name only if it
// is still free.
bool escribirNuevo(const char* camino, const Productor& producir) {
  std::string nombre, temporal;
  const Descriptor carpeta(abrirCarpeta(camino, nombre));
  if (carpeta < 0) return false;
  Descriptor nuevo(crear(carpeta, 0666, 0, temporal));
  struct stat datos {};
  bool bien = nuevo >= 0 && escribirNuevoArchivo(nuevo, carpeta, temporal, producir) &&
              (!volcarCadaArchivoNuevo || volcar(nuevo)) && llamar("fstat", [&] { return ::fstat(nuevo, &datos); }) == 0;
  if (bien && temporal.empty()) {
    const Etapa etapa(Paso::renombrar);
    bien = llamar("linkat", [&] {
             return ::linkat(AT_FDCWD, caminoDe(nuevo).c_str(), carpeta, nombre.c_str(), AT_SYMLINK_FOLLOW);
           }) == 0;
  } else if (bien) {
    bien = nombrarSiLibre(carpeta, temporal, nombre, nuevo);
  }
  // A failed close may have lost what was written: the name goes again.
  if (nuevo >= 0 && !nuevo.cerrarComprobando() && bien) {
    borrarSiEs(carpeta, nombre, datos);
    bien = false;
  }
  borrar(carpeta, temporal);
  if (bien && volcarCadaArchivoNuevo) sincronizarCarpeta(carpeta);
  return bien;
}

// Whether a name made in `carpeta` could never be removed again: an
// append-only or immutable folder. Where its flags cannot be read (a
// folder the user may not read, FUSE), it is taken as any other.
bool nombresPermanentes(int carpeta) {
  const int fd = ::openat(carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int banderas = 0;
  const bool leidas = ::ioctl(fd, FS_IOC_GETFLAGS, &banderas) == 0;
  soltar(fd);
  return leidas && (banderas & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// Removes the file open at `fd`, where it stands, if its name there is
// still that file.
void quitarAbierto(int fd, const struct stat& datos) {
  std::string nombre;
  const Descriptor carpeta(carpetaDelArchivo(fd, datos, nombre));
  if (carpeta >= 0) borrarSiEs(carpeta, nombre, datos);
}

// Where a dangling link leads: each link followed from its own folder, as
// the kernel follows them, at most 40.
bool destinoDelEnlace(const char* nombre, std::string& destino) {
  destino = nombre;
  for (int enlaces = 0; enlaces < 40; ++enlaces) {
    char siguiente[PATH_MAX];
    const ssize_t n = llamar("readlink", [&] { return ::readlink(destino.c_str(), siguiente, sizeof siguiente - 1); });
    if (n < 0) return errno == EINVAL || errno == ENOENT;  // no link (any more): the file goes here
    siguiente[n] = '\0';
    const std::size_t barra = destino.rfind('/');
    destino = siguiente[0] == '/' || barra == std::string::npos ? std::string(siguiente)
                                                                : destino.substr(0, barra + 1) + siguiente;
  }
  return fallar(ELOOP), false;
}

// Opens the name as fopen("w") would, without cutting it, and tells what it
// reached in `datos`. The kernel applies its protections of shared folders
// to an open that may create, so the name is opened that way too and must
// reach the same file; a file that open made meanwhile (the map moved away
// between the two) is removed again. A pipe without a reader fails at once
// (ENXIO) instead of waiting for one. Where nothing is there, `nuevo` gets
// where the new map goes: the name, or where a dangling link leads, which
// the kernel has let the first open follow.
int abrirParaEscribir(const char* nombre, struct stat& datos, std::string& nuevo) {
  constexpr int banderas = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  nuevo.clear();
  const time_t empezada = ::time(nullptr);
  int fd = llamar("open", [&] { return ::open(nombre, banderas); });
  if (fd < 0) {
    if (errno != ENOENT) return -1;
    struct stat enlace {};
    if (llamar("lstat", [&] { return ::lstat(nombre, &enlace); }) != 0) {
      if (errno == ENOENT) nuevo = nombre;
      return -1;
    }
    // A link that leads nowhere: the map is made where it leads; anything
    // else came meanwhile, and a new file will not replace it.
    if (!S_ISLNK(enlace.st_mode)) {
      nuevo = nombre;
    } else if (!destinoDelEnlace(nombre, nuevo)) {
      nuevo.clear();
    }
    return -1;
  }
  const int otro = llamar("open to create", [&] { return ::open(nombre, banderas | O_CREAT, 0666); });
  struct stat segundo {};
  bool igual = otro >= 0 && llamar("fstat", [&] { return ::fstat(fd, &datos); }) == 0 &&
               llamar("fstat", [&] { return ::fstat(otro, &segundo); }) == 0;
  if (igual && !mismoArchivo(datos, segundo)) {
    // An empty file of the saver's own, changed since the save began, is
    // one the open above may have made: it goes.
    if (S_ISREG(segundo.st_mode) && segundo.st_size == 0 && segundo.st_uid == ::geteuid() &&
        segundo.st_ctime >= empezada)
      quitarAbierto(otro, segundo);
    fallar(ESTALE);
    igual = false;
  }
  soltar(otro);
  if (igual) return fd;
  soltar(fd);
  return -1;
}

// Whether this process reaches the files it opened through /proc, as every
// way of saving above needs.
bool hayProc() { return ::access("/proc/self/fd", F_OK) == 0; }

// Without /proc a file can be reached only by its name, so the one way left
// is taken: a new file, named from the start, beside the file the name
// leads to, given its mode and owner as far as the saver may, and put in
// its place once whole (a new map only where the name is still free). A
// second hard link is cut from the map, and what the new file cannot be
// given is lost. Pipes and devices are opened by name and written through.
bool escribirSinProc(const char* nombre, const Productor& producir) {
  std::string destino, ultimo;
  if (!destinoDelEnlace(nombre, destino)) return false;
  const std::size_t barra = destino.rfind('/');
  const std::string carpetaDada = barra == std::string::npos ? "." : barra == 0 ? "/" : destino.substr(0, barra);
  char real[PATH_MAX];
  if (!::realpath(carpetaDada.c_str(), real)) return fallar(errno), false;
  const std::string camino = std::string(real) + "/" + (barra == std::string::npos ? destino : destino.substr(barra + 1));
  struct stat datos {};
  const bool existe = llamar("stat", [&] { return ::stat(camino.c_str(), &datos); }) == 0;
  if (!existe && errno != ENOENT) return false;
  if (existe) {
    // The kernel judges the file as any save's open does.
    Descriptor fd(llamar("open", [&] { return ::open(camino.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }));
    if (fd < 0) return false;
    if (!S_ISREG(datos.st_mode)) {
      const bool bien = escribirEspecial(fd, conSenales(producir));
      return fd.cerrarComprobando() && bien;
    }
  }
  const Descriptor carpeta(abrirCarpeta(camino, ultimo));
  if (carpeta < 0) return false;
  std::string temporal;
  Descriptor nuevo;
  {
    const Etapa etapa(Paso::crear);
    nuevo.fd = crearArchivoNombrado(carpeta, existe ? 0600 : 0666,
                                    prefijoDe(prefijoDeTemporal, existe ? datos.st_ino : 0), temporal);
  }
  if (nuevo < 0) return false;
  bool bien = escribirNuevoArchivo(nuevo, carpeta, temporal, producir);
  if (bien && existe) {
    const Etapa etapa(Paso::atributos);
    bien = llamar("fchmod", [&] { return ::fchmod(nuevo, datos.st_mode & 07777); }) == 0 &&
           (llamar("fchown", [&] { return ::fchown(nuevo, datos.st_uid, datos.st_gid); }) == 0 || errno == EPERM);
  }
  bien = bien && ((!existe && !volcarCadaArchivoNuevo) || volcar(nuevo));
  if (bien) bien = existe ? ponerEnSuLugar(carpeta, temporal, ultimo, datos) == Rumbo::hecho
                          : nombrarSiLibre(carpeta, temporal, ultimo, nuevo);
  if (!nuevo.cerrarComprobando()) bien = false;
  borrar(carpeta, temporal);
  if (bien && (existe || volcarCadaArchivoNuevo)) sincronizarCarpeta(carpeta);
  return bien;
}

// Blocks, for the whole of a save, the signals that must not act in it:
// those that end the program wait for the save, or for the calls that
// commit it, as esperaDeSenales says; a reader gone from a pipe fails the
// write with EPIPE instead of SIGPIPE, a file past the size limit with
// EFBIG instead of SIGXFSZ. Puts everything back as it was when it goes,
// however the save ends.
struct SenalesDelGuardado {
  sigset_t antes;
  struct sigaction acciones[std::size(senalesQueTerminan)] = {};

  SenalesDelGuardado() {
    sigset_t esperan = queTerminan();
    sigaddset(&esperan, SIGPIPE);
    sigaddset(&esperan, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &esperan, &antes);
    if (esperaDeSenales != Espera::soloAlConfirmar) return;
    struct sigaction limpiar {};
    limpiar.sa_handler = alTerminar;
    limpiar.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&limpiar.sa_mask);
    for (std::size_t i = 0; i < std::size(senalesQueTerminan); ++i) {
      sigaction(senalesQueTerminan[i], nullptr, &acciones[i]);
      if (acciones[i].sa_handler == SIG_DFL) sigaction(senalesQueTerminan[i], &limpiar, nullptr);
    }
  }

  ~SenalesDelGuardado() {
    const ConservarError conservar;
    if (esperaDeSenales == Espera::soloAlConfirmar) {
      for (std::size_t i = 0; i < std::size(senalesQueTerminan); ++i)
        if (acciones[i].sa_handler == SIG_DFL) sigaction(senalesQueTerminan[i], &acciones[i], nullptr);
    }
    // A SIGPIPE or SIGXFSZ the write caused is taken, not left to act once
    // the mask is back.
    sigset_t propias;
    sigemptyset(&propias);
    for (int senal : {SIGPIPE, SIGXFSZ})
      if (!sigismember(&antes, senal)) sigaddset(&propias, senal);
    const timespec ya{0, 0};
    while (sigtimedwait(&propias, nullptr, &ya) > 0) {
    }
    sigprocmask(SIG_SETMASK, &antes, nullptr);
  }

  SenalesDelGuardado(const SenalesDelGuardado&) = delete;
  SenalesDelGuardado& operator=(const SenalesDelGuardado&) = delete;
};

// Standard input, output and error as the program was started with them,
// before it opened anything: a socket among its own descriptors that it
// was not given (the display's connection) is no output for a map.
struct Recibido {
  bool abierto;
  dev_t dispositivo;
  ino_t nodo;
};
const std::array<Recibido, 3> recibidos = [] {
  std::array<Recibido, 3> dados{};
  for (int fd = 0; fd < 3; ++fd) {
    struct stat datos {};
    if (::fstat(fd, &datos) == 0) dados[static_cast<std::size_t>(fd)] = {true, datos.st_dev, datos.st_ino};
  }
  return dados;
}();

bool recibido(int fd, const struct stat& datos) {
  return fd >= 0 && fd < 3 && recibidos[static_cast<std::size_t>(fd)].abierto &&
         recibidos[static_cast<std::size_t>(fd)].dispositivo == datos.st_dev &&
         recibidos[static_cast<std::size_t>(fd)].nodo == datos.st_ino;
}

// Through a descriptor of this process's own, where it stands. A socket it
// was not given is refused, as the kernel refuses opening one by name.
bool escribirPropio(int fd, const Productor& producir) {
  struct stat datos {};
  if (llamar("fstat", [&] { return ::fstat(fd, &datos); }) != 0) return false;
  if (S_ISSOCK(datos.st_mode) && !recibido(fd, datos)) return fallar(ENXIO), false;
  return escribirEspecial(fd, conSenales(producir));
}

// The ways a map is written, each carried out by one function above. Which
// one a save takes is chosen once, from what the kernel says of the name,
// the file it reaches and that file's folder (elegir), and carried out in
// one place (llevarACabo). A replacement the file system refuses (no new
// file in the folder, no rename over the map, an owner or attribute the new
// file cannot be given) goes on in place, as the file's other hard links
// would have it.
enum class Manera {
  sinProc,            // no /proc: a named new file beside the map, put in its place
  propio,             // a descriptor of this process's own, written where it stands
  nuevo,              // nothing at the name: a new file, named only while the name is free
  especial,           // a device or a pipe: the bytes go through as they come
  sinNombre,          // a file whose last name is gone: in place, locked, nothing kept to put back
  reemplazo,          // a regular file: the new map made beside it and exchanged with it once whole
  enSuSitio,          // a file with other hard links: in place, locked, a backup beside it
  enSuSitioSinCopia,  // a file in an append-only or immutable folder: in place, locked, no name made
};

// Where a save goes, as elegir finds it.
struct Destino {
  Manera manera = Manera::nuevo;
  int propio = -1;       // the descriptor of this process's own the name reaches
  Descriptor fd;         // the file the name reached
  struct stat datos {};  // and what the kernel says of it
  Descriptor carpeta;    // the file's folder
  std::string nombre;    // its name in that folder; for a new map, where it goes
};

bool elegir(const char* nombre, Destino& d) {
  if (!hayProc()) return d.manera = Manera::sinProc, true;
  d.propio = descriptorDelNombre(nombre);
  if (d.propio >= 0) return d.manera = Manera::propio, true;
  d.fd.fd = abrirParaEscribir(nombre, d.datos, d.nombre);
  if (d.fd < 0) return d.manera = Manera::nuevo, !d.nombre.empty();
  if (!S_ISREG(d.datos.st_mode)) return d.manera = Manera::especial, true;
  if (d.datos.st_nlink == 0) return d.manera = Manera::sinNombre, true;
  d.carpeta.fd = carpetaDelArchivo(d.fd, d.datos, d.nombre, nombre);
  if (d.carpeta < 0) return false;
  // Where no name could be removed again, none is made.
  if (nombresPermanentes(d.carpeta)) {
    d.manera = Manera::enSuSitioSinCopia;
  } else {
    d.manera = d.datos.st_nlink > 1 ? Manera::enSuSitio : Manera::reemplazo;
  }
  return true;
}

bool llevarACabo(Destino& d, const char* nombre, const Productor& producir) {
  switch (d.manera) {
    case Manera::sinProc: return escribirSinProc(nombre, producir);
    case Manera::propio: return escribirPropio(d.propio, producir);
    case Manera::nuevo: return escribirNuevo(d.nombre.c_str(), producir);
    case Manera::especial: {
      // A device's or a pipe's last error may come only with the close.
      const bool bien = escribirEspecial(d.fd, conSenales(producir));
      return d.fd.cerrarComprobando() && bien;
    }
    case Manera::sinNombre: return escribirEnSuSitio(d.fd, d.datos, -1, false, producir);
    case Manera::reemplazo: {
      const Rumbo rumbo = reemplazar(d.fd, d.datos, d.carpeta, d.nombre, producir);
      if (rumbo != Rumbo::enSuSitio) return rumbo == Rumbo::hecho;
      return escribirEnSuSitio(d.fd, d.datos, d.carpeta, true, producir);
    }
    case Manera::enSuSitio: return escribirEnSuSitio(d.fd, d.datos, d.carpeta, true, producir);
    case Manera::enSuSitioSinCopia: return escribirEnSuSitio(d.fd, d.datos, d.carpeta, false, producir);
  }
  return false;
}

bool escribir(const char* nombre, const Productor& producir) {
  const std::size_t largo = std::strlen(nombre);
  // A name of nothing or of a folder fails as opening it would, before any
  // file is made.
  if (largo == 0) return fallar(ENOENT), false;
  if (nombre[largo - 1] == '/') return fallar(EISDIR), false;
  const SenalesDelGuardado senales;
  Destino destino;
  return elegir(nombre, destino) && llevarACabo(destino, nombre, producir);
}

}  // namespace

void quitarArchivo(const char* nombre, const struct stat& datos) {
  const Descriptor fd(::open(nombre, O_PATH | O_CLOEXEC));
  struct stat ahora {};
  if (fd >= 0 && ::fstat(fd, &ahora) == 0 && mismoArchivo(ahora, datos)) quitarAbierto(fd, datos);
}

Resultado escribirMapa(const char* nombre, std::string_view bytes) {
  return escribirMapa(nombre, [bytes](const Entrega& entregar) { return entregar(bytes); });
}

Resultado escribirMapa(int fd, const Productor& producir) {
  pasoEnCurso = pasoDelFallo = Paso::abrir;
  const SenalesDelGuardado senales;
  if (escribirPropio(fd, producir)) return {};
  return {errno, pasoDelFallo};
}

Resultado escribirMapa(const char* nombre, const Productor& producir) {
  pasoEnCurso = pasoDelFallo = Paso::abrir;
  copiaQueQueda.clear();
  if (escribir(nombre, producir)) return {};
  const int error = errno;
  Resultado fallo{error, pasoDelFallo, copiaQueQueda};
  errno = error;
  return fallo;
}
