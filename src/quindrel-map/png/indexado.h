// Indexed-colour PNG pictures of tiles, written a pixel row at a time: the
// tiles' indices and palette here, the pictures' bytes in escritura.cxx,
// which the formats module holds with libpng.
#ifndef QUINDREL_MAPA_INDEXADO_H
#define QUINDREL_MAPA_INDEXADO_H

#include "comun/salida.h"
#include "images/pixeles.h"
#include "nucleo/reglas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A tile picture as indices into the one palette of every picture the
// command draws. Index 0 is left transparent.
using IndicesBaldosa = std::array<unsigned char, anchoBaldosa * altoBaldosa>;
constexpr unsigned char transparente = 0;

// The picture of the tile of digit `c`, or of the unknown cell for any other
// character.
const IndicesBaldosa& indicesDe(char c);

// Writes a PNG of `ancho` by `alto` pixels to `trozos`. `producir` hands
// the function it is given the palette indices of each pixel row in turn,
// from the top, `ancho` of them; exactly `alto` rows. Throws Interrumpida if
// the writer gives up.
// Colours past the tiles' own (`masColores`) take the indices from
// primerColorAnadido() on.
using PonerFila = std::function<void(const unsigned char* indices)>;
struct Rgb {
  unsigned char rojo, verde, azul;
};
void escribirPng(Trozos& trozos, std::uint32_t ancho, std::uint32_t alto,
                 const std::function<void(const PonerFila&)>& producir, const std::vector<Rgb>& masColores = {});
unsigned char primerColorAnadido();
// The tiles' colours, index 0 the transparent one, then in the order they
// first appear, tile by tile in digit order: the same every run.
const std::vector<Rgb>& paletaDeBaldosas();

// The tallest picture render writes: what libpng lets its readers take.
constexpr std::size_t altoMaximoPng = 1000000;

// The tileset's picture, the ten tiles in digit order in one strip, as the
// bytes of a PNG file: tile `d` is digit d.
std::string pngDelConjunto();

#endif
