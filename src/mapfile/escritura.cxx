#include "escritura.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

int (*antesDeLlamada)(const char* llamada) = nullptr;

namespace {

using Reloj = std::chrono::steady_clock;

// Makes a system call, unless the test hook fails it.
template <class Llamada>
auto llamar(const char* nombre, Llamada llamada) -> decltype(llamada()) {
  const int inyectado = antesDeLlamada ? antesDeLlamada(nombre) : 0;
  if (inyectado > 0) {
    errno = inyectado;
    return -1;
  }
  return llamada();
}

// Closes a descriptor the save no longer needs, keeping errno.
void soltar(int fd) {
  const int error = errno;
  if (fd >= 0) ::close(fd);
  errno = error;
}

bool mismoArchivo(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string caminoDe(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Where to go on with a save the way at hand cannot make.
enum Salida { hecho, fallido, enSuSitio };

// A regular file never makes a write wait; a pipe or device may, and is
// waited for until `plazo` at most.
bool esperarEscritura(int fd, Reloj::time_point plazo) {
  for (;;) {
    const auto quedan = std::chrono::duration_cast<std::chrono::milliseconds>(plazo - Reloj::now()).count();
    if (quedan <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd espera{fd, POLLOUT, 0};
    const int listos = llamar("poll", [&] { return ::poll(&espera, 1, static_cast<int>(quedan)); });
    if (listos > 0) return true;
    if (listos < 0 && errno != EINTR) return false;
  }
}

// Writes all of `bytes` at `desde` (or, with desde < 0, where the descriptor
// stands), going on after short writes and interruptions.
bool escribirTodo(int fd, std::string_view bytes, off_t desde = -1,
                  Reloj::time_point plazo = Reloj::time_point::max()) {
  while (!bytes.empty()) {
    const int inyectado = antesDeLlamada ? antesDeLlamada("write") : 0;
    const std::size_t parte = inyectado == escrituraCorta ? (bytes.size() + 1) / 2 : bytes.size();
    const ssize_t escritos = inyectado > 0 ? (errno = inyectado, -1)
                             : desde < 0   ? ::write(fd, bytes.data(), parte)
                                           : ::pwrite(fd, bytes.data(), parte, desde);
    if (escritos < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && esperarEscritura(fd, plazo)) continue;
      return false;
    }
    if (escritos == 0) {  // no progress and no reason: do not spin
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(escritos));
    if (desde >= 0) desde += escritos;
  }
  return true;
}

// Starts sending a written piece to the disk, so that the disk works while
// the next piece is made and the fsync that follows waits for little. A
// hint: where the system has no such call, it is not asked again.
void adelantarEscritura(int fd, off_t desde, std::size_t bytes) {
  static bool sinSoporte = false;
  if (sinSoporte) return;
  if (llamar("sync_file_range", [&] {
        return ::sync_file_range(fd, desde, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
      }) != 0 && errno == ENOSYS)
    sinSoporte = true;
}

// Writes each piece as it comes.
bool escribirTrozos(int fd, const Productor& producir) {
  off_t escritos = 0;
  int error = 0;
  const bool bien = producir([&](std::string_view trozo) {
    if (!escribirTodo(fd, trozo)) {
      error = errno;
      return false;
    }
    adelantarEscritura(fd, escritos, trozo.size());
    escritos += static_cast<off_t>(trozo.size());
    return true;
  });
  if (!bien) errno = error;
  return bien;
}

// All of a map's bytes in memory, for the writers that need its size first.
bool reunir(const Productor& producir, std::string& bytes) {
  return producir([&bytes](std::string_view trozo) {
    bytes.append(trozo);
    return true;
  });
}

// The folder `camino` names a file in, opened to work in, and the file's
// own name there.
int abrirCarpeta(const std::string& camino, std::string& nombre) {
  const std::size_t barra = camino.rfind('/');
  nombre = barra == std::string::npos ? camino : camino.substr(barra + 1);
  const std::string carpeta = barra == std::string::npos ? "." : barra == 0 ? "/" : camino.substr(0, barra);
  return llamar("open folder", [&] { return ::open(carpeta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

// The folder the file open at `fd` stands in, and its name there, checked
// to be that very file still: a name that changed under the save fails it.
int carpetaDelArchivo(int fd, const struct stat& datos, std::string& nombre) {
  std::string camino(4096, '\0');
  const ssize_t n = llamar("readlink", [&] { return ::readlink(caminoDe(fd).c_str(), camino.data(), camino.size()); });
  if (n < 0) return -1;
  camino.resize(static_cast<std::size_t>(n));
  const int carpeta = abrirCarpeta(camino, nombre);
  if (carpeta < 0) return -1;
  struct stat ahora {};
  const bool visto =
      llamar("fstatat", [&] { return ::fstatat(carpeta, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW); }) == 0;
  if (!visto || !mismoArchivo(ahora, datos)) {
    if (visto || errno == ENOENT) errno = ESTALE;
    soltar(carpeta);
    return -1;
  }
  return carpeta;
}

// So that a new name survives a power cut. The map is in place and whole
// by now, so a failure here is not reported: the save did happen.
void sincronizarCarpeta(int carpeta) {
  const int fd = llamar("open folder to sync", [&] { return ::openat(carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;
  llamar("fsync folder", [&] { return ::fsync(fd); });
  llamar("close folder", [&] { return ::close(fd); });
}

// A name no file in the folder has yet, from `prefijo`.
std::string nombreTemporal(const char* prefijo) {
  static const char letras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long contador = 0;
  unsigned char azar[6] = {};
  if (getrandom(azar, sizeof azar, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof azar)) {
    const unsigned long otro = static_cast<unsigned long>(Reloj::now().time_since_epoch().count()) ^ ++contador;
    for (std::size_t i = 0; i < sizeof azar; ++i) azar[i] = static_cast<unsigned char>(otro >> (i * 6));
  }
  std::string nombre = prefijo;
  for (unsigned char c : azar) nombre += letras[c % (sizeof letras - 1)];
  return nombre;
}

// A new file in `carpeta`: unnamed where the file system can, else named
// from `prefijo` (`nombre` then holds its name).
int crearArchivo(int carpeta, mode_t modo, const char* prefijo, std::string& nombre) {
  nombre.clear();
  const int fd = llamar("open unnamed", [&] { return ::openat(carpeta, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, modo); });
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  for (int intento = 0; intento < 100; ++intento) {
    nombre = nombreTemporal(prefijo);
    const int creado = llamar("open named", [&] {
      return ::openat(carpeta, nombre.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, modo);
    });
    if (creado >= 0) return creado;
    if (errno != EEXIST) break;
  }
  nombre.clear();
  return -1;
}

// Gives an unnamed file a temporary name in its folder; a named one has it.
bool nombrarTemporal(int fd, int carpeta, const char* prefijo, std::string& nombre) {
  if (!nombre.empty()) return true;
  for (int intento = 0; intento < 100; ++intento) {
    nombre = nombreTemporal(prefijo);
    if (llamar("linkat", [&] {
          return ::linkat(AT_FDCWD, caminoDe(fd).c_str(), carpeta, nombre.c_str(), AT_SYMLINK_FOLLOW);
        }) == 0)
      return true;
    if (errno != EEXIST) break;
  }
  nombre.clear();
  return false;
}

void borrar(int carpeta, std::string& nombre) {
  if (nombre.empty()) return;
  const int error = errno;
  llamar("unlink", [&] { return ::unlinkat(carpeta, nombre.c_str(), 0); });
  errno = error;
  nombre.clear();
}

// After a call that failed to give the new file what the old one carried:
// a refusal (this process may not, the file system cannot) leaves writing
// in place; a failure of the disk fails the save.
Salida trasNegativa() {
  const bool negada = errno == EPERM || errno == EACCES || errno == ENOTSUP || errno == EOPNOTSUPP ||
                      errno == ENOSYS || errno == ERANGE || errno == E2BIG || errno == EINVAL;
  return negada ? enSuSitio : fallido;
}

// The extended attributes a copy of a file should carry: the access ACL
// and the user, security and trusted ones. Empty when there are none.
bool nombresDeAtributos(int fd, std::vector<std::string>& nombres) {
  nombres.clear();
  std::vector<char> lista;
  for (;;) {
    const ssize_t n = llamar("flistxattr", [&] { return ::flistxattr(fd, lista.data(), lista.size()); });
    if (n < 0 && errno == ERANGE) {
      lista.resize(lista.size() * 2 + 256);
      continue;
    }
    if (n < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;  // a file system without any
    if (static_cast<std::size_t>(n) > lista.size()) {
      lista.resize(static_cast<std::size_t>(n));
      continue;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); i += std::strlen(lista.data() + i) + 1) {
      const std::string nombre = lista.data() + i;
      if (nombre == "system.posix_acl_access" || nombre.rfind("user.", 0) == 0 ||
          nombre.rfind("security.", 0) == 0 || nombre.rfind("trusted.", 0) == 0)
        nombres.push_back(nombre);
    }
    return true;
  }
}

bool leerAtributo(int fd, const std::string& nombre, std::string& valor) {
  for (valor.assign(256, '\0');;) {
    const ssize_t n = llamar("fgetxattr", [&] { return ::fgetxattr(fd, nombre.c_str(), valor.data(), valor.size()); });
    if (n >= 0) {
      valor.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
    valor.resize(valor.size() * 4);
  }
}

// Gives the new file what the old one carried: owner and group, mode, ACL
// and extended attributes, then reads them back. `enSuSitio` where one of
// them cannot be given, so that only writing in place keeps them.
Salida copiarAtributos(int viejo, const struct stat& datos, int nuevo) {
  if (llamar("fchown", [&] { return ::fchown(nuevo, datos.st_uid, datos.st_gid); }) != 0) return trasNegativa();
  // The mode first: setting an ACL sets the mode bits it covers.
  if (llamar("fchmod", [&] { return ::fchmod(nuevo, datos.st_mode & 07777); }) != 0) return trasNegativa();
  std::vector<std::string> nombres, heredados;
  if (!nombresDeAtributos(viejo, nombres) || !nombresDeAtributos(nuevo, heredados)) return trasNegativa();
  // An ACL the new file took from its folder's default, the old one lacks.
  for (const std::string& nombre : heredados)
    if (std::find(nombres.begin(), nombres.end(), nombre) == nombres.end() &&
        llamar("fremovexattr", [&] { return ::fremovexattr(nuevo, nombre.c_str()); }) != 0)
      return trasNegativa();
  std::string valor, devuelto;
  for (const std::string& nombre : nombres) {
    if (!leerAtributo(viejo, nombre, valor)) return trasNegativa();
    if (llamar("fsetxattr", [&] { return ::fsetxattr(nuevo, nombre.c_str(), valor.data(), valor.size(), 0); }) != 0)
      return trasNegativa();
    if (!leerAtributo(nuevo, nombre, devuelto)) return trasNegativa();
    if (devuelto != valor) return enSuSitio;
  }
  struct stat ahora {};
  if (llamar("fstat", [&] { return ::fstat(nuevo, &ahora); }) != 0) return fallido;
  const bool iguales = ahora.st_uid == datos.st_uid && ahora.st_gid == datos.st_gid &&
                       (ahora.st_mode & 07777) == (datos.st_mode & 07777);
  return iguales ? hecho : enSuSitio;
}

// Writes `bytes` over the file open at `fd` from its start and cuts it to
// their length.
bool sobrescribir(int fd, std::string_view bytes) {
  // Reserve the room first, so that a full disk shows before the old bytes
  // are touched; some file systems cannot reserve, and are written without.
  if (llamar("fallocate", [&] {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size()));
      }) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return false;
  return escribirTodo(fd, bytes, 0) &&
         llamar("ftruncate", [&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); }) == 0 &&
         llamar("fsync", [&] { return ::fsync(fd); }) == 0;
}

// Copies the file open at `fd` to a new file in its folder, flushed and
// named, whose name goes to `nombre`. fallido for a backup that cannot be
// made (no room: errno says it); hecho with an empty name where the folder
// takes no new file or the file cannot be read, so that none can be made.
Salida hacerCopia(int fd, const struct stat& datos, int carpeta, std::string& nombre, std::string& viejos) {
  const int lector = llamar("open to read", [&] { return ::open(caminoDe(fd).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC); });
  if (lector < 0) return errno == EACCES || errno == EPERM ? hecho : fallido;
  viejos.clear();
  char bloque[1 << 16];
  for (;;) {
    const ssize_t n = llamar("read", [&] { return ::read(lector, bloque, sizeof bloque); });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return soltar(lector), fallido;
    if (n == 0) break;
    viejos.append(bloque, static_cast<std::size_t>(n));
  }
  soltar(lector);
  const int copia = crearArchivo(carpeta, 0600, ".quindrel-copia-", nombre);
  if (copia < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? hecho : fallido;
  // The backup is the old map's, so only who could read the map may read it.
  const bool bien = escribirTodo(copia, viejos) &&
                    llamar("fchmod", [&] { return ::fchmod(copia, datos.st_mode & 0666); }) == 0 &&
                    (llamar("fchown", [&] { return ::fchown(copia, datos.st_uid, datos.st_gid); }) == 0 ||
                     errno == EPERM) &&
                    llamar("fsync", [&] { return ::fsync(copia); }) == 0 &&
                    nombrarTemporal(copia, carpeta, ".quindrel-copia-", nombre);
  if (!bien) borrar(carpeta, nombre);
  soltar(copia);
  if (!bien) return fallido;
  sincronizarCarpeta(carpeta);
  return hecho;
}

// In place, with a backup of the old bytes beside the file where one can be
// made. `carpeta` is the file's folder, or -1 where it has none (a file
// whose last name is gone): then without a backup.
bool escribirEnSuSitio(int fd, const struct stat& datos, int carpeta, const Productor& producir) {
  std::string bytes;
  if (!reunir(producir, bytes)) return false;
  std::string copia, viejos;
  if (carpeta >= 0 && hacerCopia(fd, datos, carpeta, copia, viejos) == fallido) return false;
  if (sobrescribir(fd, bytes)) {
    borrar(carpeta, copia);
    return true;
  }
  // Without a backup, the map may now be mixed; the failure is told.
  const int error = errno;
  if (!copia.empty() && sobrescribir(fd, viejos)) borrar(carpeta, copia);
  errno = error;
  return false;
}

// A device or a pipe: the bytes go through as they come, within one time
// limit for the whole save.
bool escribirEspecial(int fd, const Productor& producir) {
  const Reloj::time_point plazo = Reloj::now() + std::chrono::milliseconds(plazoEspecialMs);
  int error = 0;
  const bool bien = producir([&](std::string_view trozo) {
    if (escribirTodo(fd, trozo, -1, plazo)) return true;
    error = errno;
    return false;
  });
  if (!bien) errno = error;
  return bien;
}

// The new map made unnamed beside the old one, then renamed over it.
Salida reemplazar(int fd, const struct stat& datos, int carpeta, const std::string& nombre, const Productor& producir) {
  std::string temporal;
  const int nuevo = crearArchivo(carpeta, 0600, ".quindrel-guardando-", temporal);
  if (nuevo < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? enSuSitio : fallido;
  Salida salida = escribirTrozos(nuevo, producir) ? copiarAtributos(fd, datos, nuevo) : fallido;
  if (salida == hecho)
    salida = llamar("fsync", [&] { return ::fsync(nuevo); }) == 0 &&
                     nombrarTemporal(nuevo, carpeta, ".quindrel-guardando-", temporal) &&
                     llamar("close", [&] { return ::close(nuevo); }) == 0
                 ? hecho
                 : fallido;
  else
    soltar(nuevo);
  if (salida == hecho &&
      llamar("rename", [&] { return ::renameat(carpeta, temporal.c_str(), carpeta, nombre.c_str()); }) != 0)
    salida = errno == EPERM || errno == EBUSY || errno == EXDEV ? enSuSitio : fallido;
  if (salida != hecho) {
    borrar(carpeta, temporal);
    return salida;
  }
  sincronizarCarpeta(carpeta);
  return hecho;
}

// Removes the name `nombre` in `carpeta` if it still names the file
// `datos` describes.
void borrarSiEs(int carpeta, const std::string& nombre, const struct stat& datos) {
  const int error = errno;
  struct stat ahora {};
  if (llamar("fstatat", [&] { return ::fstatat(carpeta, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW); }) == 0 &&
      mismoArchivo(ahora, datos))
    llamar("unlink", [&] { return ::unlinkat(carpeta, nombre.c_str(), 0); });
  errno = error;
}

// A map where no file was: written unnamed, then given the name only if it
// is still free.
bool escribirNuevo(const char* camino, const Productor& producir) {
  std::string nombre, temporal;
  const int carpeta = abrirCarpeta(camino, nombre);
  if (carpeta < 0) return false;
  const int nuevo = crearArchivo(carpeta, 0666, ".quindrel-guardando-", temporal);
  struct stat datos {};
  bool bien = nuevo >= 0 && escribirTrozos(nuevo, producir) && llamar("fsync", [&] { return ::fsync(nuevo); }) == 0 &&
              llamar("fstat", [&] { return ::fstat(nuevo, &datos); }) == 0;
  if (bien && temporal.empty()) {
    bien = llamar("linkat", [&] {
             return ::linkat(AT_FDCWD, caminoDe(nuevo).c_str(), carpeta, nombre.c_str(), AT_SYMLINK_FOLLOW);
           }) == 0;
  } else if (bien) {
    bien = llamar("rename", [&] {
             return ::renameat2(carpeta, temporal.c_str(), carpeta, nombre.c_str(), RENAME_NOREPLACE);
           }) == 0;
    if (bien) temporal.clear();
  }
  // A failed close may have lost what was written: the name goes again.
  if (nuevo >= 0 && llamar("close", [&] { return ::close(nuevo); }) != 0 && bien) {
    borrarSiEs(carpeta, nombre, datos);
    bien = false;
  }
  borrar(carpeta, temporal);
  if (bien) sincronizarCarpeta(carpeta);
  soltar(carpeta);
  return bien;
}

// Removes the empty file the save made through a dangling link, if it is
// still that file.
void quitarCreado(int fd, const struct stat& datos) {
  std::string nombre;
  const int carpeta = carpetaDelArchivo(fd, datos, nombre);
  if (carpeta < 0) return;
  borrarSiEs(carpeta, nombre, datos);
  soltar(carpeta);
}

// The file behind `fd`, `datos`, decides the way of writing.
bool escribirAbierto(int fd, const struct stat& datos, bool creado, const Productor& producir) {
  if (!S_ISREG(datos.st_mode)) return escribirEspecial(fd, producir);
  if (datos.st_nlink == 0) return escribirEnSuSitio(fd, datos, -1, producir);
  std::string nombre;
  const int carpeta = carpetaDelArchivo(fd, datos, nombre);
  if (carpeta < 0) {
    if (creado) quitarCreado(fd, datos);
    return false;
  }
  Salida salida = datos.st_nlink > 1 ? enSuSitio : reemplazar(fd, datos, carpeta, nombre, producir);
  if (salida == enSuSitio) salida = escribirEnSuSitio(fd, datos, carpeta, producir) ? hecho : fallido;
  soltar(carpeta);
  if (salida == fallido && creado) quitarCreado(fd, datos);
  return salida == hecho;
}

// Opens the name as fopen("w") would, without cutting it, and tells what it
// reached in `datos`. The kernel applies its protections of shared folders
// to an open that may create, so the name is opened that way too and must
// reach the same file. A pipe without a reader fails at once (ENXIO)
// instead of waiting for one. `nuevo` when nothing is there; `creado` when
// the open made the file, through a dangling link.
int abrirParaEscribir(const char* nombre, struct stat& datos, bool& creado, bool& nuevo) {
  constexpr int banderas = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  creado = nuevo = false;
  int fd = llamar("open", [&] { return ::open(nombre, banderas); });
  if (fd < 0) {
    if (errno != ENOENT) return -1;
    struct stat enlace {};
    if (llamar("lstat", [&] { return ::lstat(nombre, &enlace); }) != 0) {
      nuevo = errno == ENOENT;
      return -1;
    }
    if (!S_ISLNK(enlace.st_mode)) {  // it came meanwhile: a new file will not replace it
      nuevo = true;
      return -1;
    }
    // A dangling link: whether it may be followed is the kernel's to say.
    creado = true;
    fd = llamar("open to create", [&] { return ::open(nombre, banderas | O_CREAT, 0666); });
    if (fd >= 0 && llamar("fstat", [&] { return ::fstat(fd, &datos); }) == 0) return fd;
    soltar(fd);  // a file that cannot even be looked at cannot be told from another: it stays
    return -1;
  }
  const int otro = llamar("open to create", [&] { return ::open(nombre, banderas | O_CREAT, 0666); });
  struct stat segundo {};
  bool igual = otro >= 0 && llamar("fstat", [&] { return ::fstat(fd, &datos); }) == 0 &&
               llamar("fstat", [&] { return ::fstat(otro, &segundo); }) == 0;
  if (igual && !mismoArchivo(datos, segundo)) {
    errno = ESTALE;
    igual = false;
  }
  soltar(otro);
  if (igual) return fd;
  soltar(fd);
  return -1;
}

}  // namespace

bool escribirMapa(const char* nombre, std::string_view bytes) {
  return escribirMapa(nombre, [bytes](const Entrega& entregar) { return entregar(bytes); });
}

bool escribirMapa(const char* nombre, const Productor& producir) {
  const std::size_t largo = std::strlen(nombre);
  if (largo > 0 && nombre[largo - 1] == '/') {  // names a folder, as opening it would say
    errno = EISDIR;
    return false;
  }
  // Signals that end the program wait for the save to end whole; a reader
  // gone from a pipe fails the write with EPIPE instead of ending it.
  sigset_t esperan, antes;
  sigemptyset(&esperan);
  for (int senal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&esperan, senal);
  sigprocmask(SIG_BLOCK, &esperan, &antes);

  struct stat datos {};
  bool creado = false, nuevo = false, bien = false;
  const int fd = abrirParaEscribir(nombre, datos, creado, nuevo);
  if (fd >= 0) {
    bien = escribirAbierto(fd, datos, creado, producir);
    // A regular file's bytes are flushed by now; a device's or a pipe's
    // last error may come only with the close.
    if (S_ISREG(datos.st_mode)) soltar(fd);
    else bien = llamar("close", [&] { return ::close(fd); }) == 0 && bien;
  } else if (nuevo) {
    bien = escribirNuevo(nombre, producir);
  }

  const int error = errno;
  if (!sigismember(&antes, SIGPIPE)) {
    sigset_t tubo;
    sigemptyset(&tubo);
    sigaddset(&tubo, SIGPIPE);
    const timespec ya{0, 0};
    while (sigtimedwait(&tubo, nullptr, &ya) == SIGPIPE) {
    }
  }
  sigprocmask(SIG_SETMASK, &antes, nullptr);
  errno = error;
  return bien;
}
