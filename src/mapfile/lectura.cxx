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
    } else {
      errno = S_ISDIR(datos.st_mode) ? EISDIR : EINVAL;
    }
  }
  const int error = errno;
  close(camino);
  errno = error;
  return fd;
}

