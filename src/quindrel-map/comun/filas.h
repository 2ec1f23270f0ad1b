// A map file's rows as the editor reads them, held whole, for the
// subcommands that compare, merge and recount circuits.
#ifndef QUINDREL_MAPA_FILAS_H
#define QUINDREL_MAPA_FILAS_H

#include "nucleo/lineas.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The lines of one text laid end to end, each with its LF (the last maybe
// without), kept as where each begins: four bytes a line rather than a
// view's sixteen, since maps of millions of rows are compared whole. The
// text is under 4 GiB: every reader here reads less.
struct Lineas {
  std::string_view texto;
  std::vector<std::uint32_t> inicios;  // each line's first byte in `texto`, then the end of the last

  std::size_t size() const { return inicios.empty() ? 0 : inicios.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const { return texto.substr(inicios[i], inicios[i + 1] - inicios[i]); }
};

// `texto` cut after each LF.
Lineas lineasDe(std::string_view texto);

// Read from `nombre` ("-" for standard input) once, whole; throws when it
// cannot be read. The rows point into the bytes held, so a Filas stays
// where it was made.
struct Filas {
  explicit Filas(const std::string& nombre);
  // No rows: the side of a diff that is not there.
  Filas() = default;
  // From bytes read elsewhere (a file as a git revision holds it).
  struct DeBytes {};
  Filas(DeBytes, std::string leidos);
  Filas(const Filas&) = delete;
  Filas& operator=(const Filas&) = delete;

  std::string crudo;        // the file's bytes as they are
  Lineas lineas;            // each row and an LF after it, in `crudo` when it has them
  std::vector<char> bytes;  // else every row followed by an LF
  // Every row followed by an LF, in one piece.
  std::string_view texto() const { return lineas.texto; }
  // The count line: the bytes it takes with its end, and how it ends.
  std::size_t cuenta = 0;
  Corte finDeCuenta = Corte::fin;

 private:
  void partir();
};

// The bytes the count line at the start of `bytes` takes with its end: one
// decimal digit or more, ended as the editor ends a line (LF, CR LF or
// NUL); 0 when `bytes` does not begin with one. A file that does is a map,
// whatever its rows hold.
std::size_t lineaDeCuenta(std::string_view bytes);

// How many rows the editor reads from `cuerpo`, the bytes after a count
// line: every line ended before the end or the first finDeMapa.
std::size_t filasQueLee(std::string_view cuerpo);

// Whether `fila` is a row of six tile digits. Asked of every row of huge
// maps, so four bytes and two are looked at at once: each digit, less '0',
// is 9 at most, and adding 0x76 to a byte of 9 at most leaves its high bit
// clear.
inline bool filaDeBaldosas(std::string_view fila) {
  static_assert(celdasPorFila == 6 && digitosDeBaldosa[0] == '0' && tiposDeBaldosa == 10);
  if (fila.size() != celdasPorFila) return false;
  std::uint32_t cuatro = 0;
  std::uint16_t dos = 0;
  std::memcpy(&cuatro, fila.data(), 4);
  std::memcpy(&dos, fila.data() + 4, 2);
  const std::uint32_t a = cuatro ^ 0x30303030u, b = dos ^ 0x3030u;
  return (((a + 0x76767676u) | a) & 0x80808080u) == 0 && (((b + 0x7676u) | b) & 0x8080u) == 0;
}

#endif
