/*
 * Turns the tile maps into packed RGB pixels at compile time and offers the same arrays in two
 * ways: by map digit, as raw pixels, and as toolkit images for drawing. Because the pixels are
 * constants, they are ready before any image constructor runs. The images keep pointers into them,
 * so both views share one copy.
 */
#include "tiles.h"

#include "tile_maps.h"

// The header's extern declarations, seen first, give these constants external linkage; constexpr
// alone would keep them local to this file.
constexpr PixelesBaldosa idata_baldosa = mapas::pintar(mapas::baldosa);
constexpr PixelesBaldosa idata_agujero = mapas::pintar(mapas::agujero);
constexpr PixelesBaldosa idata_bolaazul = mapas::pintar(mapas::bolaazul);
constexpr PixelesBaldosa idata_meta = mapas::pintar(mapas::meta);
constexpr PixelesBaldosa idata_salto = mapas::pintar(mapas::salto);
constexpr PixelesBaldosa idata_derecha = mapas::pintar(mapas::derecha);
constexpr PixelesBaldosa idata_izquierda = mapas::pintar(mapas::izquierda);
constexpr PixelesBaldosa idata_roto = mapas::pintar(mapas::roto);
constexpr PixelesBaldosa idata_bolaverde = mapas::pintar(mapas::bolaverde);
constexpr PixelesBaldosa idata_bolaroja = mapas::pintar(mapas::bolaroja);

static_assert(sizeof(PixelesBaldosa) == 1440, "a tile picture is 32 by 15 packed RGB pixels");

const PixelesBaldosa& pixelesDeDigito(char digito) {
  // Indexed by digit, not palette order: '0' is the red ball, which the palette puts last, so '1'
  // to '9' match palette places one to nine.
  static const PixelesBaldosa* const porDigito[] = {&idata_bolaroja, &idata_baldosa, &idata_agujero,
                                                    &idata_bolaazul, &idata_meta, &idata_salto,
                                                    &idata_derecha, &idata_izquierda, &idata_roto,
                                                    &idata_bolaverde};
  // '3' - '0' gives 3, idata_bolaazul; the index is used as it comes, so callers must pass only
  // '0' to '9'.
  return *porDigito[digito - '0'];
}

// Built in palette order before main runs; each refers to its array without
// copying it.
Fl_RGB_Image image_baldosa(idata_baldosa.data(), anchoBaldosa, altoBaldosa, 3, 0);
// Depth 3 with line size 0 means rows follow without padding, 32 * 3 = 96 bytes apart.
Fl_RGB_Image image_agujero(idata_agujero.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_bolaazul(idata_bolaazul.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_meta(idata_meta.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_salto(idata_salto.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_derecha(idata_derecha.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_izquierda(idata_izquierda.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_roto(idata_roto.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_bolaverde(idata_bolaverde.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_bolaroja(idata_bolaroja.data(), anchoBaldosa, altoBaldosa, 3, 0);
