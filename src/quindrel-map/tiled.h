// The Tiled maps the map command writes and reads: one tile layer six tiles
// wide, one row of tiles per row of the circuit, and a tileset whose tiles
// carry their digit in an int property.
#ifndef QUINDREL_MAPA_TILED_H
#define QUINDREL_MAPA_TILED_H

#include "images/pixeles.h"

#include <cstdint>
#include <string>

constexpr const char* propiedadDigito = "digito";
constexpr const char* nombreDelConjunto = "quindrel";
constexpr const char* nombreDeLaCapa = "circuito";
constexpr const char* imagenPorOmision = "quindrel-tiles.png";

// The tileset's picture, the ten tiles in digit order in one strip, as the
// bytes of a PNG file: tile `d` is digit d.
std::string pngDelConjunto();

// The two kinds of Tiled map, told by the name's ending.
enum class Formato { tmx, tmj };
Formato formatoDe(const std::string& nombre);
// The kind named as --format names it: "tmx" or "tmj".
Formato formatoLlamado(const std::string& nombre);

#endif
