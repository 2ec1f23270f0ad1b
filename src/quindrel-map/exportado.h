// What export and tiled write of a Tiled map: the text around the layer's data,
// made once in the formats module (exportado.cxx, through pugixml), and each
// row's cells streamed into it.
#ifndef QUINDREL_MAPA_EXPORTADO_H
#define QUINDREL_MAPA_EXPORTADO_H

#include "nucleo/reglas.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// Where the layer's data goes in the texts below.
constexpr const char* marcaDeDatos = "@QUINDREL_DATOS@";

// The tileset a map carries: embedded, with its picture at `imagen`, or the
// tileset file `tsx` it names.
struct ConjuntoEscrito {
  std::string imagen, tsx;
};

// The circuit's tileset, its ten tiles in one picture at `imagen`, each
// with its digit (and, `conNombres`, its name with the gloss), as the
// attributes and children of the TMX or TSX element `conjunto`.
void describirConjunto(pugi::xml_node conjunto, const std::string& imagen, bool conNombres);

// A TMX map of `filas` rows (none too), its data CSV at the mark.
std::string textoTmx(std::size_t filas, const ConjuntoEscrito& conjunto);

// Row `fila` as a line of CSV data, a gid a cell (the tile of digit d is
// d + 1, anything else no tile); `ultima` leaves out the comma after the last
// cell of the map. Returns the bytes put in `celdas`.
constexpr std::size_t maximoFilaCsv = 3 * celdasPorFila + 1;
inline std::size_t filaCsv(std::string_view fila, bool ultima, char (&celdas)[maximoFilaCsv]) {
  char* p = celdas;
  for (std::size_t c = 0; c < celdasPorFila; ++c) {
    const char d = c < fila.size() ? fila[c] : ' ';
    // The tile of digit d has the gid d + 1; 0 is no tile.
    if (d == '9') {
      *p++ = '1';
      *p++ = '0';
    } else {
      *p++ = d >= '0' && d <= '8' ? static_cast<char>(d + 1) : '0';
    }
    if (c + 1 < celdasPorFila || !ultima) *p++ = ',';
  }
  if (!ultima) *p++ = '\n';
  return static_cast<std::size_t>(p - celdas);
}

#endif
