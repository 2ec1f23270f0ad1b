// The byte rules of map files, apart from any file or widget: a map file is
// a count line, then one line per row, every line ended by one LF.
#ifndef QUINDREL_NUCLEO_LINEAS_H
#define QUINDREL_NUCLEO_LINEAS_H

#include "reglas.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Makes the bytes of the map file of rows fila(1) to fila(n), each a
// NUL-terminated text, and hands them to `entregar` in order, in pieces of
// about `trozo` bytes as they are made: the count line, then every row and
// an LF. An LF inside a row is written as CR LF; nothing else in a row is
// changed. One pass over the rows; stops, returning false, as soon as
// `entregar` returns false.
template <class Fila, class Entregar>
bool producirMapa(std::size_t n, Fila fila, Entregar&& entregar, std::size_t trozo = std::size_t{1} << 20) {
  // No bigger than a map of short rows needs: small maps are made often.
  std::string memoria(std::max<std::size_t>(256, std::min(trozo, 8 * n + 32)), '\0');
  char* p = memoria.data();
  char* const fin = memoria.data() + memoria.size();
  const auto vaciar = [&] {
    const std::string_view hecho(memoria.data(), static_cast<std::size_t>(p - memoria.data()));
    p = memoria.data();
    return hecho.empty() || entregar(hecho);
  };
  for (char c : std::to_string(n)) *p++ = c;
  *p++ = '\n';
  // Room for a run of characters, each possibly written as CR LF, and the
  // row's own LF: the buffer is checked once a run, not once a byte.
  constexpr std::ptrdiff_t corrida = 64;
  for (std::size_t k = 1; k <= n; ++k) {
    for (const char* c = fila(k);;) {
      if (fin - p < 2 * corrida + 1 && !vaciar()) return false;
      const char* const hasta = c + corrida;
      for (; c < hasta && *c != '\0'; ++c) {
        if (*c == '\n') *p++ = '\r';
        *p++ = *c;
      }
      if (*c == '\0') break;
    }
    *p++ = '\n';
  }
  return vaciar();
}

// The same bytes, whole.
template <class Fila>
std::string bytesDeMapa(std::size_t n, Fila fila) {
  std::string bytes;
  producirMapa(n, fila, [&bytes](std::string_view trozo) {
    bytes.append(trozo);
    return true;
  });
  return bytes;
}

// How a line ended: at an LF, a CR LF pair or a NUL; at the longest a line
// holds, the next byte going on as a new line; or at the end of the input.
enum class Corte { lf, crlf, nul, largo, fin };

// The bytes of the line end that ended a line so: none for a cut or the end.
constexpr std::size_t bytesDelFin(Corte corte) {
  return corte == Corte::crlf ? 2 : corte == Corte::lf || corte == Corte::nul ? 1 : 0;
}

// Hands `linea` every line that ends within `bytes`, in order, with how it
// ended, and returns how many bytes those lines took: the rest begins a line
// that goes on in the bytes that follow. With `fin` the bytes are the last
// of the input and the rest is handed on too, as the last line (empty when
// the bytes end with a line end). The caller stops the input at finDeMapa.
template <class Linea>
std::size_t cortarLineas(std::string_view bytes, bool fin, Linea&& linea) {
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t inicio = 0;
  std::size_t i = 0;
  for (;;) {
    // Only LF, NUL and CR end a line, and all three are below 0x0E: one
    // compare passes over every other byte, the digits of a row included.
    while (i < n && static_cast<unsigned char>(p[i]) > '\r') ++i;
    if (i < n && p[i] != '\n' && p[i] != '\0' && p[i] != '\r') {
      ++i;
      continue;
    }
    // A line longer than it holds is cut; the byte that does not fit starts
    // the next line, and nothing is dropped.
    while (std::min(i, n) - inicio > maxCaracteresLinea) {
      // A CR at the limit may yet pair with an LF in the next bytes.
      if (i == n && !fin && p[inicio + maxCaracteresLinea] == '\r' && inicio + maxCaracteresLinea + 1 == n) {
        return inicio;
      }
      linea(bytes.substr(inicio, maxCaracteresLinea), Corte::largo);
      inicio += maxCaracteresLinea;
    }
    if (i == n) break;
    if (p[i] == '\r') {
      if (i + 1 < n && p[i + 1] == '\n') {
        linea(bytes.substr(inicio, i - inicio), Corte::crlf);
        inicio = i += 2;
      } else if (i + 1 == n && !fin) {
        return inicio;  // the LF that would pair with it may come in the next bytes
      } else {
        ++i;  // a CR alone is a byte of the line
      }
      continue;
    }
    linea(bytes.substr(inicio, i - inicio), p[i] == '\n' ? Corte::lf : Corte::nul);
    inicio = ++i;
  }
  if (!fin) return inicio;
  linea(bytes.substr(inicio), Corte::fin);
  return n;
}

// The same without how each line ended.
std::size_t partirLineas(std::string_view bytes, bool fin,
                         const std::function<void(std::string_view)>& linea);

// The same for a whole map file's bytes, up to the first finDeMapa.
void partirEnLineas(std::string_view bytes, const std::function<void(std::string_view)>& linea);

#endif
