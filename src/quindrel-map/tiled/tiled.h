// The Tiled maps the map command writes and reads: one tile layer six tiles
// wide, one row of tiles per row of the circuit, and a tileset whose tiles
// carry their digit in an int property.
#ifndef QUINDREL_MAPA_TILED_H
#define QUINDREL_MAPA_TILED_H

constexpr const char* propiedadDigito = "digito";
constexpr const char* nombreDelConjunto = "quindrel";
constexpr const char* nombreDeLaCapa = "circuito";
constexpr const char* imagenPorOmision = "quindrel-tiles.png";
// The tileset file the Tiled extension's circuits name, beside it.
constexpr const char* archivoDelConjunto = "quindrel.tsx";

// The version of Tiled's formats the export writes, and of Tiled it names.
constexpr const char* versionDelFormato = "1.8";
constexpr const char* versionDeTiled = "1.8.2";

// The two kinds of Tiled map, told by the name's ending or, as --format
// names them, listed here.
enum class Formato { tmx, tmj };
constexpr const char* nombresDeFormato[] = {"tmx", "tmj"};

#endif
