// What the files that read a Tiled map share, within this folder: the
// state of one reading, the kinds of file told apart, and each kind's
// reader (tmx.cxx, tmj.cxx), with the pre-scan that leaves a TMX map's layer
// data in the file (prelectura.cxx).
#ifndef QUINDREL_MAPA_TILED_LECTURA_H
#define QUINDREL_MAPA_TILED_LECTURA_H

#include "leido.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One reading of a map: the Tiled files read for it together are read
// within the bound on one, and a map naming one large tileset many times
// reads it once. A reading's state is its own: nothing is kept from one
// map to the next.
struct Lectura {
  std::uint64_t leidos = 0;
  std::map<std::pair<dev_t, ino_t>, ConjuntoLeido> conjuntos;  // by file

  // Counts `tamano` bytes of `nombre` against the bound, and returns it.
  std::uint64_t dentroDelLimite(const std::string& nombre, std::uint64_t tamano);
  // A tileset in a file of its own, either kind; each file is read once.
  void conjuntoAparte(const std::string& nombre, ConjuntoLeido& conjunto);
};

// Whether the text begins as XML does (after a byte-order mark and blanks).
bool esXml(const std::string& bytes);
// Whether `nombre`, holding `bytes`, is read as XML: by its extension, or
// by its first byte where the name says no kind.
bool comoXml(const std::string& nombre, const std::string& bytes);

// `fuente`, a file a map names, from the map's folder.
std::string junto(const std::string& mapa, const std::string& fuente);
std::uint32_t primerGid(long long valor, const std::string& donde);
// Refuses layer groups nested deeper than any map of Tiled's users.
void demasiadoHondo(int hondo, const std::string& nombre);
// A layer's or group's name as a part of a path through groups: "/" and
// "\\" escaped with a backslash.
std::string parteDeRuta(const std::string& nombre);

// TMX: the map whose text is `bytes` (its layers' data texts stay there,
// parsed in place); `igualesFuera` counts the '=' of data left in the file.
void leerTmx(Lectura& lectura, const std::string& nombre, std::string& bytes, MapaLeido& mapa,
             std::size_t igualesFuera = 0);
// A TSX tileset's text.
void conjuntoTsx(const std::string& nombre, std::string& bytes, ConjuntoLeido& conjunto);

// TMJ: the map open at `fd`, parsed as it is read.
MapaLeido leerTmj(Lectura& lectura, const std::string& nombre, int fd, std::uint64_t tamano);
// A TSJ tileset's text.
void conjuntoTsj(const std::string& nombre, const std::string& bytes, ConjuntoLeido& conjunto);

// A TMX map's text with the text of its <data> elements left in the file,
// where it is only text (no markup, no entity, as Tiled writes it): a layer
// of millions of cells is then read from the file a piece at a time, and
// never held as base64. A mark of this run's own takes each text's place;
// the file is read again whole if a mark is found anywhere but as a tile
// layer's data, or not found.
struct SinDatos {
  std::string texto;
  std::string marca;  // mark k is marca, k, '@'
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tramos;
  // '=' in the texts left out, which the bound on attributes counts.
  std::size_t iguales = 0, igualesFuera = 0;
};

// The map's text with its data texts marked, read from `fd`.
SinDatos leerSinDatos(const std::string& nombre, int fd);
// Points each tile layer whose data is a mark at its text in the file;
// false if the marks are not exactly the tile layers' data.
bool datosEnArchivo(MapaLeido& mapa, const SinDatos& sin, int fd);

#endif
