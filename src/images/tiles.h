// The ten tile pictures of the palette, one per tile kind.
#ifndef QUINDREL_IMAGES_TILES_H
#define QUINDREL_IMAGES_TILES_H

#include <FL/Fl_RGB_Image.H>

#include <array>

constexpr int anchoBaldosa = 32;
constexpr int altoBaldosa = 15;
constexpr int bytesBaldosa = anchoBaldosa * altoBaldosa * 3;

using PixelesBaldosa = std::array<unsigned char, bytesBaldosa>;

extern const PixelesBaldosa idata_baldosa, idata_agujero, idata_bolaazul, idata_meta,
    idata_salto, idata_derecha, idata_izquierda, idata_roto, idata_bolaverde, idata_bolaroja;

// The picture of the tile a map writes as `digito` ('0' to '9').
const PixelesBaldosa& pixelesDeDigito(char digito);

extern Fl_RGB_Image image_baldosa, image_agujero, image_bolaazul, image_meta, image_salto,
    image_derecha, image_izquierda, image_roto, image_bolaverde, image_bolaroja;

#endif
