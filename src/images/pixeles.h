// The pixels of the ten tile pictures, one per tile kind, apart from any
// toolkit: the editor and the map command draw with the same ones.
#ifndef QUINDREL_IMAGES_PIXELES_H
#define QUINDREL_IMAGES_PIXELES_H

#include <array>

constexpr int anchoBaldosa = 32;
constexpr int altoBaldosa = 15;
constexpr int bytesBaldosa = anchoBaldosa * altoBaldosa * 3;

using PixelesBaldosa = std::array<unsigned char, bytesBaldosa>;

extern const PixelesBaldosa idata_baldosa, idata_agujero, idata_bolaazul, idata_meta,
    idata_salto, idata_derecha, idata_izquierda, idata_roto, idata_bolaverde, idata_bolaroja;

// Drawn by the map command where a map holds a character that is no tile
// digit; it looks like no tile.
extern const PixelesBaldosa idata_desconocida;

// The picture of the tile a map writes as `digito` ('0' to '9').
const PixelesBaldosa& pixelesDeDigito(char digito);

#endif
