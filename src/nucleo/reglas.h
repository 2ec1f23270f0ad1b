// The game's rules for circuits and their map files, in one place: every
// part of both programs takes them from here.
#ifndef QUINDREL_NUCLEO_REGLAS_H
#define QUINDREL_NUCLEO_REGLAS_H

#include <cstddef>
#include <string_view>

// A circuit is a strip of rows, each this many tiles wide.
constexpr std::size_t celdasPorFila = 6;

// The kinds of tile, each written in a map as one decimal digit.
constexpr int tiposDeBaldosa = 10;
constexpr std::string_view digitosDeBaldosa = "0123456789";
constexpr bool esDigitoDeBaldosa(char c) { return c >= '0' && c <= '9'; }
// The kind a digit stands for, 0 to 9.
constexpr int baldosaDeDigito(char digito) { return digito - '0'; }

#ifndef N_
// A text the catalogues translate, marked where it is written.
#define N_(texto) texto
#endif

// Each kind's name, as the editor's palette labels it, and its English
// gloss, for the manual pages and any program that names a tile (the map
// command's catalogues say it in each language). In the palette's order,
// top to bottom.
struct NombreDeBaldosa {
  char digito;
  const char* nombre;
  const char* glosa;
};
constexpr NombreDeBaldosa nombresDeBaldosa[tiposDeBaldosa] = {
    {'1', "Baldosa", N_("floor")},
    {'2', "Agujero", N_("hole")},
    {'3', "Bola azul", N_("blue ball")},
    {'4', "Meta", N_("finish")},
    {'5', "Salto", N_("jump")},
    {'6', "Cambio a derecha", N_("change to the right")},
    {'7', "Cambio a izquierda", N_("change to the left")},
    {'8', "Baldosa rota", N_("broken floor")},
    {'9', "Bola verde", N_("green ball")},
    {'0', "Bola roja", N_("red ball")},
};

// Longest line a map file holds; a longer one goes on as a new line.
constexpr std::size_t maxCaracteresLinea = 1023;

// A reader of map files stops at this byte, as at the end of the file, so no
// row of a circuit ever holds it.
constexpr char finDeMapa = '\x1a';

// A map file is a count line, then one line per row, every line ended by
// one LF: the empty text after the last LF reads as a last line, which is
// no row, and neither is the count.
constexpr std::size_t filasDeLineas(std::size_t lineas) { return lineas < 2 ? 0 : lineas - 2; }

#endif
