/*
 * Makes the system calls that write a file's bytes and that create, name, lock and remove
 * temporary files in a folder held open. A call made with llamar can be failed by the hook, and
 * its failure is put down to the step Etapa has set, so errno and pasoDelFallo together describe
 * an error. Clean-up runs under ConservarError so that it cannot replace that error. These are
 * plain globals, which allows for one save at a time. Between crearArchivo, nombrarTemporal and
 * borrar, an empty `nombre` means the file has no name to remove.
 */
#include "llamadas.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

// Null makes the calls go straight to the system; a result above 0 is the errno to fail with
// instead of calling.
int (*antesDeLlamada)(const char* llamada) = nullptr;
Paso pasoEnCurso = Paso::abrir;
Paso pasoDelFallo = Paso::abrir;

int fallar(int error) {
  errno = error;
  pasoDelFallo = pasoEnCurso;
  return -1;
}

void soltar(int fd) {
  const ConservarError conservar;
  if (fd >= 0) ::close(fd);
}

void Descriptor::cerrar() {
  soltar(fd);
  fd = -1;
}

bool Descriptor::cerrarComprobando() {
  const Etapa etapa(Paso::cerrar);
  const int abierto = fd;
  // Forgotten before the close, so the destructor cannot close the same number again after a
  // failure, when it may already belong to another file.
  fd = -1;
  return llamar("close", [&] { return ::close(abierto); }) == 0;
}

bool mismoArchivo(const struct stat& a, const struct stat& b) {
  // An inode number is unique only within its device, so both must agree.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string caminoDe(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A regular file never makes a write wait; a pipe or device may, and is
// waited for until `plazo` at most.
static bool esperarEscritura(int fd, Reloj::time_point plazo) {
  for (;;) {
    const auto quedan = std::chrono::duration_cast<std::chrono::milliseconds>(plazo - Reloj::now()).count();
    if (quedan <= 0) return fallar(ETIMEDOUT), false;
    pollfd espera{fd, POLLOUT, 0};
    const int listos = llamar("poll", [&] {
      // poll takes an int, so a long wait is cut to 1 << 30 ms and the loop waits again for what
      // is left; a deadline of max() waits with no limit.
      return ::poll(&espera, 1, plazo == Reloj::time_point::max() ? -1 : static_cast<int>(std::min<long long>(quedan, 1 << 30)));
    });
    if (listos > 0) return true;
    if (listos < 0 && errno != EINTR) return false;
  }
}

bool escribirTodo(int fd, std::string_view bytes, off_t desde, int sinAvanceMs) {
  // The time without progress counts from the last byte taken.
  Reloj::time_point plazo{};
  while (!bytes.empty()) {
    const int inyectado = antesDeLlamada ? antesDeLlamada("write") : 0;
    // Rounded up so that a short write still takes something: 5 bytes give 3, and 1 gives 1.
    const std::size_t parte = inyectado == escrituraCorta ? (bytes.size() + 1) / 2 : bytes.size();
    const ssize_t escritos = inyectado > 0 ? fallar(inyectado)
                             : desde < 0   ? ::write(fd, bytes.data(), parte)
                                           : ::pwrite(fd, bytes.data(), parte, desde);
    if (escritos < 0) {
      pasoDelFallo = pasoEnCurso;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;
      // Set at the first EAGAIN and kept through later ones, so repeated waits share one limit;
      // taking bytes clears it. With sinAvanceMs 0 the wait fails at once.
      if (plazo == Reloj::time_point{})
        plazo = sinAvanceMs < 0 ? Reloj::time_point::max() : Reloj::now() + std::chrono::milliseconds(sinAvanceMs);
      if (esperarEscritura(fd, plazo)) continue;
      return false;
    }
    if (escritos == 0) return fallar(EIO), false;  // no progress and no reason: do not spin
    plazo = Reloj::time_point{};
    bytes.remove_prefix(static_cast<std::size_t>(escritos));
    if (desde >= 0) desde += escritos;
  }
  return true;
}

// Starts sending a written piece to the disk, so that the disk works while
// the next piece is made and the fsync that follows waits for little. A
// hint: where the system has no such call, it is not asked again.
static void adelantarEscritura(int fd, off_t desde, std::size_t bytes) {
  static bool sinSoporte = false;
  if (sinSoporte) return;
  if (llamar("sync_file_range", [&] {
        return ::sync_file_range(fd, desde, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
      }) != 0 && errno == ENOSYS)
    sinSoporte = true;
}

bool escribirTrozos(int fd, const Productor& producir) {
  off_t escritos = 0;
  const Etapa etapa(Paso::escribir);
  // Filled at the first failed write and put back on return, so nothing `producir` does while it
  // stops can hide the cause.
  std::optional<ConservarError> error;
  const bool bien = producir([&](std::string_view trozo) {
    if (!escribirTodo(fd, trozo)) {
      error.emplace();
      return false;
    }
    adelantarEscritura(fd, escritos, trozo.size());
    escritos += static_cast<off_t>(trozo.size());
    return true;
  });
  return bien;
}

bool reunir(const Productor& producir, std::string& bytes) {
  return producir([&bytes](std::string_view trozo) {
    bytes.append(trozo);
    return true;
  });
}

int abrirCarpeta(const std::string& camino, std::string& nombre) {
  const std::size_t barra = camino.rfind('/');
  nombre = barra == std::string::npos ? camino : camino.substr(barra + 1);
  // "mapas/a" gives "mapas", "/a" gives "/", and a bare "a" gives ".".
  const std::string carpeta = barra == std::string::npos ? "." : barra == 0 ? "/" : camino.substr(0, barra);
  return llamar("open folder", [&] { return ::open(carpeta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

int carpetaDelArchivo(int fd, const struct stat& datos, std::string& nombre, const char* dado) {
  std::string camino(4096, '\0');
  const ssize_t n = llamar("readlink", [&] { return ::readlink(caminoDe(fd).c_str(), camino.data(), camino.size()); });
  struct stat enlace {};
  // The folder of a link need not be the folder of the file it leads to, so `dado` serves only
  // when it is no link.
  if (n < 0 && errno == ENAMETOOLONG && dado && ::lstat(dado, &enlace) == 0 && !S_ISLNK(enlace.st_mode)) {
    camino = dado;
  } else if (n < 0) {
    return -1;
  } else {
    camino.resize(static_cast<std::size_t>(n));
  }
  const int carpeta = abrirCarpeta(camino, nombre);
  if (carpeta < 0) return -1;
  struct stat ahora {};
  const bool visto =
      llamar("fstatat", [&] { return ::fstatat(carpeta, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW); }) == 0;
  if (!visto || !mismoArchivo(ahora, datos)) {
    // A missing name or another file there both mean the name changed; other errors stay as they
    // came.
    if (visto || errno == ENOENT) fallar(ESTALE);
    soltar(carpeta);
    return -1;
  }
  return carpeta;
}

void sincronizarCarpeta(int carpeta) {
  // An O_PATH descriptor, as abrirCarpeta gives, cannot be synced, so the folder is opened again
  // for reading.
  const int fd = llamar("open folder to sync", [&] { return ::openat(carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;
  llamar("fsync folder", [&] { return ::fsync(fd); });
  llamar("close folder", [&] { return ::close(fd); });
}

// A name no file in the folder has yet, from `prefijo`.
static std::string nombreTemporal(const std::string& prefijo) {
  static const char letras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long contador = 0;
  unsigned char azar[6] = {};
  // The folder is not looked at here: callers try again on EEXIST. Without random bytes, the
  // counter keeps names apart even when the clock reads the same twice.
  if (getrandom(azar, sizeof azar, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof azar)) {
    const unsigned long otro = static_cast<unsigned long>(Reloj::now().time_since_epoch().count()) ^ ++contador;
    for (std::size_t i = 0; i < sizeof azar; ++i) azar[i] = static_cast<unsigned char>(otro >> (i * 6));
  }
  std::string nombre = prefijo;
  // The 62 letters leave out the closing NUL; a byte of 255 gives index 7, 'H'.
  for (unsigned char c : azar) nombre += letras[c % (sizeof letras - 1)];
  return nombre;
}

// The lock is advice to other programs only: where the file system takes
// none, the save goes on without it.
static void retener(int fd) {
  // Zeroed, so a length of 0 locks the whole file. The lock belongs to the open file and goes when
  // its last descriptor closes.
  struct flock cerrojo {};
  cerrojo.l_type = F_WRLCK;
  cerrojo.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &cerrojo);
}

int crearArchivo(int carpeta, mode_t modo, const std::string& prefijo, std::string& nombre) {
  nombre.clear();
  const int fd = llamar("open unnamed", [&] { return ::openat(carpeta, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, modo); });
  // Only errors that can mean unnamed files are not supported lead to a named one; a full disk,
  // say, is reported as it is.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  return crearArchivoNombrado(carpeta, modo, prefijo, nombre);
}

int crearArchivoNombrado(int carpeta, mode_t modo, const std::string& prefijo, std::string& nombre) {
  for (int intento = 0; intento < 100; ++intento) {
    nombre = nombreTemporal(prefijo);
    const int creado = llamar("open named", [&] {
      return ::openat(carpeta, nombre.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, modo);
    });
    if (creado >= 0) {
      retener(creado);
      return creado;
    }
    if (errno != EEXIST) break;
  }
  nombre.clear();
  return -1;
}

bool nombrarTemporal(int fd, int carpeta, const std::string& prefijo, std::string& nombre) {
  if (!nombre.empty()) return true;
  for (int intento = 0; intento < 100; ++intento) {
    nombre = nombreTemporal(prefijo);
    if (llamar("linkat", [&] {
          // linkat does not follow links by itself; without the flag it would try to link the
          // /proc entry, not the open file.
          return ::linkat(AT_FDCWD, caminoDe(fd).c_str(), carpeta, nombre.c_str(), AT_SYMLINK_FOLLOW);
        }) == 0) {
      retener(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  nombre.clear();
  return false;
}

void borrar(int carpeta, std::string& nombre) {
  if (nombre.empty()) return;
  const ConservarError conservar;
  llamar("unlink", [&] { return ::unlinkat(carpeta, nombre.c_str(), 0); });
  // Forgotten even if the unlink fails, so a second call does nothing.
  nombre.clear();
}

void borrarSiEs(int carpeta, const std::string& nombre, const struct stat& datos) {
  const ConservarError conservar;
  struct stat ahora {};
  // A link now under that name is compared as itself, not as its target, and so is left alone.
  if (llamar("fstatat", [&] { return ::fstatat(carpeta, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW); }) == 0 &&
      mismoArchivo(ahora, datos))
    llamar("unlink", [&] { return ::unlinkat(carpeta, nombre.c_str(), 0); });
}

