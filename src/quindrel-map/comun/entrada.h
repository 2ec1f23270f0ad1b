// What the map command reads: only regular files, and pipes reached
// through a descriptor, read whole first, through the editor's own
// reader, and map files by the editor's reading rules.
#ifndef QUINDREL_MAPA_ENTRADA_H
#define QUINDREL_MAPA_ENTRADA_H

#include "fallo.h"
#include "nucleo/lectura.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The largest map file read: a billion bytes, some 140 million rows. Map
// files are read a block at a time; the bound keeps a sparse or endless
// file from keeping the command busy for hours.
constexpr std::uint64_t maximoMapa = std::uint64_t{1} << 30;
// The largest Tiled file (map or tileset) read: a map of nine million rows
// with its data as CSV. These are read whole, so the bound is also on the
// memory they take.
constexpr std::uint64_t maximoTiled = std::uint64_t{128} << 20;
// That bound as one process of a batch has it: its share of maximoTiled,
// so that the jobs together stay within it.
std::uint64_t cotaDeTiled();
void repartirCotas(std::size_t trabajos);

// Opens `nombre` for reading and returns its descriptor, or throws: what is
// no regular file, but for a pipe reached through a descriptor (/dev/fd/N,
// as a shell's <(...) gives), which is read whole first as "-" is, and a
// file of more than `maximo` bytes, is refused.
// `tamano` gets its size. "-" is standard input: a stream is first spooled
// to an unnamed temporary file, within the same bound, so that it can be
// read twice.
int abrirEntrada(const std::string& nombre, std::uint64_t maximo, std::uint64_t* tamano = nullptr);

// The device and inode of every file the run has opened to read.
struct Leido {
  dev_t dispositivo;
  ino_t nodo;
};
const std::vector<Leido>& archivosLeidos();

// Refuses to write over a file the run reads, whatever name reaches it
// (another name, a link, /proc/self/fd/N): a slip of the output name must
// not replace a map with, say, its picture. Called once every input is
// open.
void noSobreLoLeido(const std::string& salida);

// At most `maximo` bytes from the start of the file open at `fd`.
std::string leerHasta(const std::string& nombre, int fd, std::uint64_t maximo);

// The whole file open at `fd`, from its start; throws when it holds more
// than `maximo` bytes, also when it grows past them while it is read.
std::string leerTodo(const std::string& nombre, int fd, std::uint64_t maximo);

// Throws that `nombre` holds more than `maximo` bytes.
[[noreturn]] void demasiadoGrande(const std::string& nombre, std::uint64_t maximo);

// Closes `fd` when the scope is left, also by a throw.
struct Cerrar {
  int fd;
  ~Cerrar() { close(fd); }
};

// Hands `linea` every line of the map file open at `fd` as the editor reads
// them: the line, how it ended (a Corte), its number from 1 (the count line
// is line 1) and the number of the text line it starts on, as a text editor
// counts them, by LF. A `linea` that returns a bool stops the reading with
// false. Throws on a read error.
// A file that grows past maximoMapa while it is read is refused, as one
// that was larger when opened is.
template <class Linea>
void leerMapa(const std::string& nombre, int fd, Linea&& linea) {
  std::size_t numero = 0;
  std::size_t texto = 1;
  std::uint64_t bytes = 0;
  bool parada = false;
  if (!leerLineas(fd, [&](std::string_view l, Corte corte) {
        bytes += l.size() + bytesDelFin(corte);
        if (bytes > maximoMapa) demasiadoGrande(nombre, maximoMapa);
        bool seguir = true;
        if constexpr (std::is_same_v<decltype(linea(l, corte, numero, texto)), bool>) {
          seguir = linea(l, corte, ++numero, texto);
        } else {
          linea(l, corte, ++numero, texto);
        }
        if (corte == Corte::lf || corte == Corte::crlf) ++texto;
        parada = !seguir;
        return seguir;
      }) &&
      !parada) {
    throw falloDeSistema(nombre, _("cannot read"));
  }
}

// How many rows the editor loads from the map file open at `fd`: every line
// but the first and the last. Leaves the file at its start again.
std::size_t contarFilas(const std::string& nombre, int fd);

// Hands `fila` the rows of the map file open at `fd` as the editor loads
// them, each with its number from 1 and the text line it starts on; returns
// how many there were. A `fila` that returns a bool stops the reading with
// false, and the rows handed so far are counted.
template <class Fila>
std::size_t recorrerFilas(const std::string& nombre, int fd, Fila&& fila) {
  std::string anterior;
  std::size_t lineas = 0;
  std::size_t textoAnterior = 0;
  bool seguir = true;
  leerMapa(nombre, fd, [&](std::string_view l, Corte, std::size_t numero, std::size_t texto) {
    // A line is a row once another follows it: the last line never is.
    if (numero > 2) {
      if constexpr (std::is_same_v<decltype(fila(std::string_view(anterior), numero, texto)), bool>) {
        seguir = fila(std::string_view(anterior), filasDeLineas(numero), textoAnterior);
      } else {
        fila(std::string_view(anterior), filasDeLineas(numero), textoAnterior);
      }
    }
    anterior.assign(l);
    textoAnterior = texto;
    lineas = numero;
    return seguir;
  });
  return filasDeLineas(lineas);
}

#endif
