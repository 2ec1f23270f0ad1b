// The byte rules of map files, apart from any file or widget: a map file is
// a count line, then one line per row, every line ended by one LF.
#ifndef QUINDREL_NUCLEO_LINEAS_H
#define QUINDREL_NUCLEO_LINEAS_H

#include "reglas.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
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
  // A line is searched for its end with memchr, within the most it holds
  // and a CR LF after that: the first LF or NUL ends it (an LF with the CR
  // before it), unless the line would be longer than it holds.
  while (inicio < n) {
    const std::size_t ventana = std::min(n - inicio, maxCaracteresLinea + 2);
    const auto* lf = static_cast<const char*>(std::memchr(p + inicio, '\n', ventana));
    const std::size_t hastaLf = lf ? static_cast<std::size_t>(lf - p) - inicio : ventana;
    const auto* nul = static_cast<const char*>(std::memchr(p + inicio, '\0', hastaLf));
    if (nul && static_cast<std::size_t>(nul - p) - inicio <= maxCaracteresLinea) {
      linea(bytes.substr(inicio, static_cast<std::size_t>(nul - p) - inicio), Corte::nul);
      inicio = static_cast<std::size_t>(nul - p) + 1;
      continue;
    }
    if (lf) {
      const bool crlf = hastaLf > 0 && lf[-1] == '\r';
      const std::size_t largo = hastaLf - (crlf ? 1 : 0);
      if (largo <= maxCaracteresLinea) {
        linea(bytes.substr(inicio, largo), crlf ? Corte::crlf : Corte::lf);
        inicio += hastaLf + 1;
        continue;
      }
    }
    if (n - inicio <= maxCaracteresLinea) break;  // the line goes on in the bytes that follow
    // A CR at the limit may yet pair with an LF in the next bytes.
    if (p[inicio + maxCaracteresLinea] == '\r' && inicio + maxCaracteresLinea + 1 == n && !fin) break;
    // The byte that does not fit starts the next line; nothing is dropped.
    linea(bytes.substr(inicio, maxCaracteresLinea), Corte::largo);
    inicio += maxCaracteresLinea;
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
