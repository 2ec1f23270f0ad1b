#include "lectura.h"
#include "lineas.h"
#include "mapfile.h"
#include "memoria.h"
#include "../editor/ventana.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

// Rows added between two looks at the memory the load has taken.
constexpr std::size_t filasPorPaso = 4096;

// Appends the file's lines to the list. The list cannot live through an
// allocation that fails, so the load stops (false) before a step of rows
// could take more memory than the process had left at the start. False too
// on a read error.
static bool anadirLineas(int fd) {
  // What one step of the longest rows can take, or the rest of the file if
  // that is less (each of its bytes could end a row of up to 15 bytes'
  // cost), and the reader's buffer: a small map needs no room for thousands
  // of long rows. A file grown since it was looked at gets whole steps.
  struct stat datos {};
  const std::uint64_t porPaso = filasPorPaso * costeDeFila(maxCaracteresLinea);
  const bool medido = fstat(fd, &datos) == 0 && datos.st_size < (off_t{1} << 40);
  const auto tamano = static_cast<std::uint64_t>(datos.st_size);
  const std::uint64_t todoElArchivo = medido ? (tamano + 1) * costeDeFila(15) + 2 * tamano : UINT64_MAX;
  const std::uint64_t lectura = 2 * (bloqueDeLectura + maxCaracteresLinea);
  const std::uint64_t libre = memoriaParaCargar();
  std::uint64_t gastado = 0;
  std::size_t filas = 0;
  return leerLineas(fd, [&](std::string_view linea) {
    if (filas++ % filasPorPaso == 0) {
      const std::uint64_t paso = gastado < todoElArchivo ? std::min(porPaso, todoElArchivo - gastado) : porPaso;
      if (gastado + paso + lectura > libre) return false;
    }
    circuito->add(linea.data());
    gastado += costeDeFila(linea.size());
    return true;
  });
}

static bool mismaVersion(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void cargarCircuito(const char* nombre) {
  circuito->clear();
  if (nombre[0] == '\0') return;
  const int fd = abrirParaLeer(nombre);
  if (fd < 0) return;
  // A file another program rewrites while it is read would load as a mix
  // of the two: one that changed meanwhile is read again, and taken as the
  // second reading found it if it changed again.
  bool leido = false;
  for (int vez = 0;; ++vez) {
    struct stat antes {}, despues {};
    const bool visto = fstat(fd, &antes) == 0;
    leido = anadirLineas(fd);
    if (!leido || !visto || vez == 1 || fstat(fd, &despues) != 0 || mismaVersion(antes, despues)) break;
    circuito->clear();
    if (lseek(fd, 0, SEEK_SET) != 0) {
      leido = false;
      break;
    }
  }
  close(fd);
  // A file that cannot be read whole, or held, counts as one that cannot be
  // opened.
  if (!leido) return circuito->clear();
  circuito->remove(1);  // the count line, never read as a number
  circuito->remove(circuito->size());
  // The list finds a clicked line's number by walking from the line it
  // looked at last, the last one by now: from the first, a click near the
  // top, where the view stands, walks little.
  circuito->text(1);
}
