// What a row of a map is as six cells of a tile map, and the warnings for
// what does not fit: render and export read rows alike.
#ifndef QUINDREL_MAPA_CELDAS_H
#define QUINDREL_MAPA_CELDAS_H

#include "nucleo/reglas.h"

#include <cstddef>
#include <string>
#include <string_view>

// Warns, on stderr, of what in row `fila` (on text line `linea` of `mapa`)
// is no tile: the first character that is no tile digit, and characters
// past the sixth, saying what becomes of them (`como`, marked N_: translated
// only for a warning, not once a row). With `guardados` the warnings are
// added to it instead, to be told later.
void avisarDeFila(const std::string& mapa, std::string_view fila, std::size_t numero,
                  std::size_t linea, const char* como, std::string* guardados = nullptr);

#endif
