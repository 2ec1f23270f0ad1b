#include "escritura.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

int (*antesDeLlamada)(const char* llamada) = nullptr;

// Makes a system call, unless the test hook fails it.
template <class Llamada>
static auto llamar(const char* nombre, Llamada llamada) -> decltype(llamada()) {
  const int inyectado = antesDeLlamada ? antesDeLlamada(nombre) : 0;
  if (inyectado > 0) {
    errno = inyectado;
    return -1;
  }
  return llamada();
}

// Writes all of `bytes`, going on after short writes and interruptions.
static bool escribirTodo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int inyectado = antesDeLlamada ? antesDeLlamada("write") : 0;
    const std::size_t parte = inyectado == escrituraCorta ? (bytes.size() + 1) / 2 : bytes.size();
    const ssize_t escritos = inyectado > 0 ? (errno = inyectado, -1) : ::write(fd, bytes.data(), parte);
    if (escritos < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (escritos == 0) {  // no progress and no reason: do not spin
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(escritos));
  }
  return true;
}

// Closes `fd`; a failed close fails a save that had gone well so far.
static bool cerrar(int fd, bool bien) {
  const int error = errno;
  const bool cerrado = llamar("close", [&] { return ::close(fd); }) == 0;
  if (!bien) errno = error;  // the first failure is the one to tell
  return bien && cerrado;
}

static std::string carpetaDe(const std::string& camino) {
  const std::size_t barra = camino.rfind('/');
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : camino.substr(0, barra);
}

// Follows symbolic links to the file that opening `destino` would reach;
// `existe` tells whether it is there yet.
static bool resolver(std::string& destino, struct stat& datos, bool& existe) {
  for (int saltos = 0; saltos <= 40; ++saltos) {
    if (llamar("lstat", [&] { return ::lstat(destino.c_str(), &datos); }) != 0) {
      existe = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(datos.st_mode)) {
      existe = true;
      return true;
    }
    std::string enlace(PATH_MAX, '\0');
    const ssize_t n = llamar("readlink", [&] { return ::readlink(destino.c_str(), enlace.data(), enlace.size()); });
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) == enlace.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    enlace.resize(static_cast<std::size_t>(n));
    // A relative link is relative to the folder the link stands in.
    destino = enlace[0] == '/' ? enlace : carpetaDe(destino) + "/" + enlace;
  }
  errno = ELOOP;
  return false;
}

// Not safe against a kill or a power cut mid-write: the old bytes are
// overwritten as the new ones go in. Used only where a rename would wrong
// the file (cut its other hard links, replace a device) or cannot be done.
static bool escribirEnSuSitio(const std::string& destino, std::string_view bytes, bool regular) {
  // A pipe with no reader must not hang the editor: it fails with ENXIO.
  const int fd = llamar("open", [&] {
    return ::open(destino.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (regular ? 0 : O_NONBLOCK));
  });
  if (fd < 0) return false;
  bool bien = true;
  if (regular) {
    // Reserve the room first, so that a full disk shows while the old map is
    // still whole. The file keeps its size (and bytes) until written; some
    // file systems cannot reserve, and are written without.
    bien = llamar("fallocate", [&] {
             return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size()));
           }) == 0 ||
           errno == EOPNOTSUPP || errno == ENOSYS;
    bien = bien && escribirTodo(fd, bytes) &&
           llamar("ftruncate", [&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); }) == 0 &&
           llamar("fsync", [&] { return ::fsync(fd); }) == 0;
  } else {
    const int banderas = llamar("fcntl", [&] { return ::fcntl(fd, F_GETFL); });
    bien = banderas >= 0 && llamar("fcntl", [&] { return ::fcntl(fd, F_SETFL, banderas & ~O_NONBLOCK); }) == 0 &&
           escribirTodo(fd, bytes);
  }
  return cerrar(fd, bien);
}

// The new file gets the old one's owner, group and mode where this process
// may set them, or what creating it with fopen would have given.
static bool ajustarPermisos(int fd, const struct stat* antiguo) {
  if (!antiguo) {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    return llamar("fchmod", [&] { return ::fchmod(fd, 0666 & ~mascara); }) == 0;
  }
  if (llamar("fchown", [&] { return ::fchown(fd, antiguo->st_uid, antiguo->st_gid); }) != 0) {
    if (errno != EPERM) return false;
    if (llamar("fchown", [&] { return ::fchown(fd, static_cast<uid_t>(-1), antiguo->st_gid); }) != 0 &&
        errno != EPERM)
      return false;
  }
  return llamar("fchmod", [&] { return ::fchmod(fd, antiguo->st_mode & 07777); }) == 0;
}

// So that the new name survives a power cut. The map is in place and whole
// by now, so a failure here is not reported: the save did happen.
static void sincronizarCarpeta(const std::string& carpeta) {
  const int fd = llamar("open folder", [&] { return ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return;
  llamar("fsync folder", [&] { return ::fsync(fd); });
  llamar("close folder", [&] { return ::close(fd); });
}

// All of a map's bytes in memory, for the writers that need its size first.
static bool reunir(const Productor& producir, std::string& bytes) {
  return producir([&bytes](std::string_view trozo) {
    bytes.append(trozo);
    return true;
  });
}

// Writes each piece as it comes and starts sending it to the disk, so that
// the disk works while the next piece is made; the fsync that follows then
// waits for little.
static bool escribirTrozos(int fd, const Productor& producir) {
  off_t escritos = 0;
  int error = 0;
  const bool bien = producir([&](std::string_view trozo) {
    if (!escribirTodo(fd, trozo) || llamar("sync_file_range", [&] {
          return ::sync_file_range(fd, escritos, static_cast<off_t>(trozo.size()), SYNC_FILE_RANGE_WRITE);
        }) != 0) {
      error = errno;
      return false;
    }
    escritos += static_cast<off_t>(trozo.size());
    return true;
  });
  if (!bien) errno = error;
  return bien;
}

// Writes the new map beside the old one and renames it over it once whole.
static bool reemplazar(const std::string& destino, const Productor& producir,
                       const struct stat* antiguo) {
  const std::string carpeta = carpetaDe(destino);
  std::string temporal = carpeta + "/.quindrel-guardando-XXXXXX";
  const int fd = llamar("mkostemp", [&] { return ::mkostemp(temporal.data(), O_CLOEXEC); });
  if (fd < 0) {
    std::string bytes;
    if (antiguo && (errno == EACCES || errno == EPERM) && reunir(producir, bytes))
      return escribirEnSuSitio(destino, bytes, true);
    return false;
  }
  bool bien = escribirTrozos(fd, producir) && ajustarPermisos(fd, antiguo) &&
              llamar("fsync", [&] { return ::fsync(fd); }) == 0;
  bien = cerrar(fd, bien) &&
         llamar("rename", [&] { return ::rename(temporal.c_str(), destino.c_str()); }) == 0;
  if (!bien) {
    const int error = errno;
    llamar("unlink", [&] { return ::unlink(temporal.c_str()); });
    errno = error;
    return false;
  }
  sincronizarCarpeta(carpeta);
  return true;
}

bool escribirMapa(const char* nombre, std::string_view bytes) {
  return escribirMapa(nombre, [bytes](const Entrega& entregar) { return entregar(bytes); });
}

bool escribirMapa(const char* nombre, const Productor& producir) {
  std::string destino = nombre;
  if (destino.empty()) {
    errno = ENOENT;
    return false;
  }
  if (destino.back() == '/') {  // names a folder, as opening it would say
    errno = EISDIR;
    return false;
  }
  struct stat datos {};
  bool existe = false;
  if (!resolver(destino, datos, existe)) return false;
  if (!existe) return reemplazar(destino, producir, nullptr);
  if (S_ISDIR(datos.st_mode)) {
    errno = EISDIR;
    return false;
  }
  std::string bytes;
  if (!S_ISREG(datos.st_mode)) return reunir(producir, bytes) && escribirEnSuSitio(destino, bytes, false);
  // A rename would ignore the file's mode: a file the user may not write
  // stays as it is.
  if (llamar("access", [&] { return ::access(destino.c_str(), W_OK); }) != 0) return false;
  if (datos.st_nlink > 1) return reunir(producir, bytes) && escribirEnSuSitio(destino, bytes, true);
  return reemplazar(destino, producir, &datos);
}
