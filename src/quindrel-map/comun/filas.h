// A map file's rows as the editor reads them, held whole, for the
// subcommands that compare, merge and recount circuits.
#ifndef QUINDREL_MAPA_FILAS_H
#define QUINDREL_MAPA_FILAS_H

#include "nucleo/lineas.h"

#include <string>
#include <string_view>
#include <vector>

struct Filas {
  std::string crudo;                     // the file's bytes as they are
  std::vector<char> bytes;               // every row followed by an LF
  std::vector<std::string_view> lineas;  // each row and its LF, in `bytes`
  // Whether the editor reads the file as it is written: every row six tile
  // digits, no line cut or left without its end. The count line may be
  // wrong: the rows say what it should be.
  bool mapa = true;
  // The count line: the bytes it takes with its end, and how it ends.
  std::size_t cuenta = 0;
  Corte finDeCuenta = Corte::fin;
};

// Reads `nombre` ("-" for standard input) once, whole; throws when it cannot
// be read.
Filas leerFilas(const std::string& nombre);

// Whether `fila` is a row of six tile digits.
bool filaDeBaldosas(std::string_view fila);

#endif
