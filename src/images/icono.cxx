/*
 * Paints the icon in memory: it picks a scale, works out how many whole tiles fit, centres that
 * block and copies each tile's pixels by its digit.
 */
#include "icono.h"

#include "pixeles.h"
#include "nucleo/reglas.h"

#include <algorithm>

// The short example level (examples/primer-nivel.txt), top row first.
static const char* const nivel[] = {"111111", "111111", "131111", "111191", "121121", "111111",
                                    "151151", "111111", "116111", "111711", "181181", "111111",
                                    "101111", "122221", "111111", "444444"};
constexpr int filasDelNivel = sizeof nivel / sizeof nivel[0];

std::vector<unsigned char> pixelesDelIcono(int lado) {
  const int porFila = static_cast<int>(celdasPorFila);
  const int paso = lado >= porFila * anchoBaldosa ? 1 : 2;  // 2: every other pixel
  // The height rounds up: at half size the 15 rows give 8, read from rows 0, 2 and so on to 14.
  const int ancho = anchoBaldosa / paso, alto = (altoBaldosa + paso - 1) / paso;
  const int columnas = std::min(porFila, lado / ancho), filas = std::min(filasDelNivel, lado / alto);
  const int x0 = (lado - columnas * ancho) / 2, y0 = (lado - filas * alto) / 2;
  // For 64 pixels: tiles of 16 by 8, 4 columns from column 1, 8 rows from row 8, no margin.
  const int primeraColumna = (porFila - columnas) / 2, primeraFila = filasDelNivel - filas;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(lado) * lado * 4, 0);
  for (int f = 0; f < filas; ++f)
    for (int c = 0; c < columnas; ++c) {
      const PixelesBaldosa& baldosa = pixelesDeDigito(nivel[primeraFila + f][primeraColumna + c]);
      for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x) {
          const unsigned char* rgb = &baldosa[3 * (y * paso * anchoBaldosa + x * paso)];
          unsigned char* p = &rgba[4 * ((static_cast<std::size_t>(y0) + f * alto + y) * lado + x0 + c * ancho + x)];
          std::copy(rgb, rgb + 3, p);
          // Opaque over the tile's whole rectangle, white ground included; only the margins keep
          // the alpha of 0 they were filled with.
          p[3] = 0xff;
        }
    }
  return rgba;
}
