// Digits small enough to number a picture's rows: three by five pixels.
#ifndef QUINDREL_MAPA_CIFRAS_H
#define QUINDREL_MAPA_CIFRAS_H

#include <array>
#include <cstdint>

constexpr int anchoCifra = 3;
constexpr int altoCifra = 5;

// Whether pixel (x, y) of digit `cifra` is lit; each row of a digit is three
// bits, the leftmost pixel the highest.
constexpr bool pixelDeCifra(int cifra, int x, int y) {
  constexpr std::array<std::array<std::uint8_t, altoCifra>, 10> cifras{{
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
  }};
  return (cifras[static_cast<std::size_t>(cifra)][static_cast<std::size_t>(y)] >> (anchoCifra - 1 - x)) & 1;
}

#endif
