// The program's icon: the end of its short example level, drawn with the
// tile pictures on a transparent square.
#ifndef QUINDREL_IMAGES_ICONO_H
#define QUINDREL_IMAGES_ICONO_H

#include <vector>

// RGBA pixels, row by row, of the icon `lado` pixels square (32 or more).
// Six tiles across where six fit; else as many as fit, from the middle of
// the row. Tiles are drawn whole, at full size where six of them fit and at
// half size (every other pixel) below that; as many rows as fit, the last
// rows of the level, centred on the square.
std::vector<unsigned char> pixelesDelIcono(int lado);

// The size of the icon the windows carry.
constexpr int ladoDelIconoDeVentana = 64;

#endif
