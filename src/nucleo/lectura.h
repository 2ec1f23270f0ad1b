// Reading map files from disk: only regular files, a block at a time.
#ifndef QUINDREL_NUCLEO_LECTURA_H
#define QUINDREL_NUCLEO_LECTURA_H

#include "lineas.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

// Opens the named file for reading when it is a regular file, and returns
// its descriptor; -1, with errno telling why, for anything else. A pipe may
// never send anything and a device such as /dev/zero never ends; opening a
// device can also act on it, so what is no regular file is never opened
// for reading at all.
int abrirParaLeer(const char* nombre);

// Bytes read in one go.
constexpr std::size_t bloqueDeLectura = std::size_t{1} << 16;

// Reads the file open at `fd` a block at a time, up to its end or its first
// finDeMapa, and hands `linea` each of its lines in order by the reading
// rules, the last one included. A line is handed NUL-terminated (the byte
// after it reads as NUL for the call). `linea` returns false to stop the
// reading; the lines of the block under way are then no longer handed on.
// Holds no more than a block of `bloque` bytes of the file at a time. True
// when the whole file was read; false on a read error (errno tells it) or a
// stop. A template, so that a load's sink costs no call of its own per row.
// A `linea` that also takes a Corte is told how each line ended.
template <class Linea>
bool leerLineas(int fd, Linea&& linea, std::size_t bloque = bloqueDeLectura) {
  // Room for a block after the unfinished line (and CR) of the one before,
  // and one byte more that is never read into, for the NUL after the last.
  // Not zeroed: a small file touches only the pages it is read into.
  const std::size_t tamano = bloque + maxCaracteresLinea + 2;
  const std::unique_ptr<char[]> buffer(new char[tamano]);
  char* const memoria = buffer.get();
  bool seguir = true;
  // The NUL goes where the line ends in the buffer, for the call, instead of
  // a copy of the line.
  const auto entregar = [&](std::string_view l, Corte corte) {
    if (!seguir) return;
    char* fin = memoria + (l.data() - memoria) + l.size();
    const char tapado = *fin;
    *fin = '\0';
    if constexpr (std::is_invocable_v<Linea, std::string_view, Corte>) {
      seguir = linea(l, corte);
    } else {
      seguir = linea(l);
    }
    *fin = tapado;
  };
  std::size_t pendientes = 0;
  for (;;) {
    const ssize_t leidos = read(fd, memoria + pendientes, tamano - 1 - pendientes);
    if (leidos < 0 && errno == EINTR) continue;
    if (leidos < 0) return false;
    std::string_view bytes(memoria, pendientes + static_cast<std::size_t>(leidos));
    memoria[bytes.size()] = '\0';  // where the last line's NUL goes: every byte a line may end at is set
    bool fin = leidos == 0;
    const std::size_t corte = bytes.find(finDeMapa, pendientes);
    if (corte != std::string_view::npos) {
      bytes = bytes.substr(0, corte);
      fin = true;
    }
    const std::size_t usados = cortarLineas(bytes, fin, entregar);
    if (!seguir) return false;
    if (fin) return true;
    pendientes = bytes.size() - usados;
    std::memmove(memoria, memoria + usados, pendientes);
  }
}

#endif
