// A whole map file moved between a list of rows and the disk: what the
// editor's save and load do, apart from the list they keep the rows in.
#ifndef QUINDREL_NUCLEO_MAPA_H
#define QUINDREL_NUCLEO_MAPA_H

#include "escritura.h"
#include "lectura.h"
#include "lineas.h"
#include "memoria.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

// Writes the map file of rows fila(1) to fila(n), each a NUL-terminated
// text, to `nombre` with escribirMapa, each piece going to the disk as it
// is made.
template <class Fila>
Resultado guardarFilas(const char* nombre, std::size_t n, Fila fila) {
  return escribirMapa(nombre, [n, &fila](const Entrega& entregar) { return producirMapa(n, fila, entregar); });
}

// Rows added between two looks at the memory a load has taken.
constexpr std::size_t filasPorPaso = 4096;

// Hands `anadir` every line of the file open at `fd` (NUL-terminated for
// the call), the count line and the last one included. A list of rows
// cannot live through an allocation that fails, so the reading stops
// (false) before a step of rows could take more memory than the process had
// left at the start. False too on a read error.
template <class Anadir>
bool leerLineasConMemoria(int fd, Anadir& anadir) {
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
    anadir(linea);
    gastado += costeDeFila(linea.size());
    return true;
  });
}

// Whether two looks at a file saw the same version of it.
bool mismaVersion(const struct stat& a, const struct stat& b);

// Reads the map file `nombre` for a load: `anadir` gets each of its lines in
// order, as leerLineasConMemoria hands them; `vaciar` is called first and
// whenever what was handed must be forgotten. A file another program
// rewrites while it is read would load as a mix of the two: one that
// changed meanwhile is read again, and taken as the second reading found it
// if it changed again. False when the file cannot be opened, read whole or
// held in memory (an empty name included); the caller then forgets what it
// was handed.
template <class Vaciar, class Anadir>
bool leerLineasDeMapa(const char* nombre, Vaciar vaciar, Anadir anadir) {
  vaciar();
  if (nombre[0] == '\0') return false;
  const int fd = abrirParaLeer(nombre);
  if (fd < 0) return false;
  bool leido = false;
  for (int vez = 0;; ++vez) {
    struct stat antes {}, despues {};
    const bool visto = fstat(fd, &antes) == 0;
    leido = leerLineasConMemoria(fd, anadir);
    if (!leido || !visto || vez == 1 || fstat(fd, &despues) != 0 || mismaVersion(antes, despues)) break;
    vaciar();
    if (lseek(fd, 0, SEEK_SET) != 0) {
      leido = false;
      break;
    }
  }
  close(fd);
  return leido;
}

#endif
