#include "lectura.h"
#include "lineas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

bool leerLineas(int fd, const std::function<bool(std::string_view)>& linea, std::size_t bloque) {
  // Room for a block after the unfinished line (and CR) of the one before,
  // and one byte more that is never read into, for the NUL after the last.
  std::vector<char> memoria(bloque + maxCaracteresLinea + 2);
  bool seguir = true;
  // The NUL goes where the line ends in the buffer, for the call, instead of
  // a copy of the line.
  const auto entregar = [&](std::string_view l) {
    if (!seguir) return;
    char* fin = memoria.data() + (l.data() - memoria.data()) + l.size();
    const char tapado = *fin;
    *fin = '\0';
    seguir = linea(l);
    *fin = tapado;
  };
  std::size_t pendientes = 0;
  for (;;) {
    const ssize_t leidos = read(fd, memoria.data() + pendientes, memoria.size() - 1 - pendientes);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) return false;
    std::string_view bytes(memoria.data(), pendientes + static_cast<std::size_t>(leidos));
    bool fin = leidos == 0;
    const std::size_t corte = bytes.find(finDeMapa, pendientes);
    if (corte != std::string_view::npos) {
      bytes = bytes.substr(0, corte);
      fin = true;
    }
    const std::size_t usados = partirLineas(bytes, fin, entregar);
    if (!seguir) return false;
    if (fin) return true;
    pendientes = bytes.size() - usados;
    std::memmove(memoria.data(), memoria.data() + usados, pendientes);
  }
}
