#include "lineas.h"
#include "mapfile.h"
#include "../editor/ventana.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Only a regular file is read: it ends. A pipe may never send anything (and
// opening one with no writer would wait for one), and a device such as
// /dev/zero never ends. Opening does not wait, so such names read as a file
// that cannot be opened.
static int abrirArchivo(const char* nombre) {
  const int fd = open(nombre, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat datos {};
  if (fstat(fd, &datos) != 0 || !S_ISREG(datos.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Appends the file's lines to the list block by block, up to the end or the
// first finDeMapa, so that a load holds no more than a block of the file
// besides the list. False on a read error.
static bool leerLineas(int fd) {
  constexpr std::size_t bloque = 1 << 16;
  // Room for a block after the unfinished line (and CR) of the one before,
  // and one byte more that is never read into.
  std::vector<char> memoria(bloque + maxCaracteresLinea + 2);
  // The list takes NUL-terminated text: each line gets a NUL where it ends
  // in the buffer, for as long as the list copies it, instead of a copy.
  const auto anadir = [](std::string_view linea) {
    char* fin = const_cast<char*>(linea.data() + linea.size());
    const char tapado = *fin;
    *fin = '\0';
    circuito->add(linea.data());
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
    const std::size_t usados = partirLineas(bytes, fin, anadir);
    if (fin) return true;
    pendientes = bytes.size() - usados;
    std::memmove(memoria.data(), memoria.data() + usados, pendientes);
  }
}

void cargarCircuito(const char* nombre) {
  circuito->clear();
  if (nombre[0] == '\0') return;
  const int fd = abrirArchivo(nombre);
  if (fd < 0) return;
  const bool leido = leerLineas(fd);
  close(fd);
  // A file that cannot be read whole counts as one that cannot be opened.
  if (!leido) return circuito->clear();
  circuito->remove(1);  // the count line, never read as a number
  circuito->remove(circuito->size());
}
