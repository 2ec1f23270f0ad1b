// Digits small enough to number a picture's rows, and the signs that mark
// removed, added, changed and moved rows: three by five pixels.
#ifndef QUINDREL_MAPA_CIFRAS_H
#define QUINDREL_MAPA_CIFRAS_H

#include <array>
#include <cstdint>

constexpr int anchoCifra = 3;
constexpr int altoCifra = 5;

// Whether pixel (x, y) of `caracter` (a digit, '-', '+', '~', '>' or '<') is lit;
// each row of a character is three bits, the leftmost pixel the highest.
constexpr bool pixelDeCaracter(char caracter, int x, int y) {
  constexpr std::array<std::array<std::uint8_t, altoCifra>, 15> dibujos{{
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
      {0, 0, 7, 0, 0}, {0, 2, 7, 2, 0}, {0, 6, 3, 0, 0}, {4, 2, 1, 2, 4}, {1, 2, 4, 2, 1},
  }};
  const std::size_t cual = caracter == '-'   ? 10
                           : caracter == '+' ? 11
                           : caracter == '~' ? 12
                           : caracter == '>' ? 13
                           : caracter == '<' ? 14
                                             : static_cast<std::size_t>(caracter - '0');
  return (dibujos[cual][static_cast<std::size_t>(y)] >> (anchoCifra - 1 - x)) & 1;
}

#endif
