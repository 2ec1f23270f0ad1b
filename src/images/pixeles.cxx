/*
 * Turns the character maps into RGB arrays while compiling, and finds the picture for a map digit.
 * A caller gets a reference to the array itself, not a copy.
 */
#include "pixeles.h"

#include "tile_maps.h"
#include "nucleo/reglas.h"

// The extern declarations in the header give these constexpr objects external linkage; without
// them each would be private to this file.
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
constexpr PixelesBaldosa idata_desconocida = mapas::pintar(mapas::desconocida);

static_assert(sizeof(PixelesBaldosa) == 1440, "a tile picture is 32 by 15 packed RGB pixels");

const PixelesBaldosa& pixelesDeDigito(char digito) {
  // In digit order, which must match the index baldosaDeDigito returns: '0' is the red ball, first
  // here though last in the palette.
  static const PixelesBaldosa* const porDigito[] = {&idata_bolaroja, &idata_baldosa, &idata_agujero,
                                                    &idata_bolaazul, &idata_meta, &idata_salto,
                                                    &idata_derecha, &idata_izquierda, &idata_roto,
                                                    &idata_bolaverde};
  return *porDigito[baldosaDeDigito(digito)];
}
