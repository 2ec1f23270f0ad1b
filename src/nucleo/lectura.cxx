#include "lectura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

int abrirParaLeer(const char* nombre) {
  // O_PATH reaches the file without calling its driver; the file is read
  // only through a second open of exactly the file looked at.
  const int camino = open(nombre, O_PATH | O_CLOEXEC);
  if (camino < 0) return -1;
  struct stat datos {};
  int fd = -1;
  if (fstat(camino, &datos) == 0) {
    if (S_ISREG(datos.st_mode)) {
      const std::string este = "/proc/self/fd/" + std::to_string(camino);
      fd = open(este.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      // Without /proc, by the name again, and only if it is the same file.
      struct stat otra {};
      if (fd < 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0 &&
          (fd = open(nombre, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) >= 0 &&
          (fstat(fd, &otra) != 0 || otra.st_dev != datos.st_dev || otra.st_ino != datos.st_ino)) {
        close(fd);
        fd = -1;
        errno = ESTALE;
      }
    } else {
      errno = S_ISDIR(datos.st_mode) ? EISDIR : EINVAL;
    }
  }
  const int error = errno;
  close(camino);
  errno = error;
  return fd;
}

