// Reading map files from disk: only regular files, a block at a time.
#ifndef QUINDREL_MAPFILE_LECTURA_H
#define QUINDREL_MAPFILE_LECTURA_H

#include <functional>
#include <string_view>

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
// stop.
bool leerLineas(int fd, const std::function<bool(std::string_view)>& linea,
                std::size_t bloque = bloqueDeLectura);

#endif
