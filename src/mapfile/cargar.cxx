#include "lectura.h"
#include "lineas.h"
#include "mapfile.h"
#include "memoria.h"
#include "../editor/ventana.h"

#include <unistd.h>

// Rows added between two looks at the memory the load has taken.
constexpr std::size_t filasPorPaso = 4096;

// Appends the file's lines to the list. The list cannot live through an
// allocation that fails, so the load stops (false) before a step of rows
// could take more memory than the process had left at the start. False too
// on a read error.
static bool anadirLineas(int fd) {
  // What one step of the longest rows and the reader's buffer can take.
  const std::uint64_t reserva =
      filasPorPaso * costeDeFila(maxCaracteresLinea) + 2 * (bloqueDeLectura + maxCaracteresLinea);
  const std::uint64_t libre = memoriaParaCargar();
  std::uint64_t gastado = 0;
  std::size_t filas = 0;
  return leerLineas(fd, [&](std::string_view linea) {
    if (filas++ % filasPorPaso == 0 && gastado + reserva > libre) return false;
    circuito->add(linea.data());
    gastado += costeDeFila(linea.size());
    return true;
  });
}

void cargarCircuito(const char* nombre) {
  circuito->clear();
  if (nombre[0] == '\0') return;
  const int fd = abrirParaLeer(nombre);
  if (fd < 0) return;
  const bool leido = anadirLineas(fd);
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
