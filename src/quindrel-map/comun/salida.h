// What the map command writes goes through the editor's safe writer: the
// file named holds the whole output or stays as it was.
#ifndef QUINDREL_MAPA_SALIDA_H
#define QUINDREL_MAPA_SALIDA_H

#include "nucleo/escritura.h"

#include <functional>
#include <string>
#include <string_view>

// Thrown by Trozos::poner once the writer has given up: the output is not
// made any further.
struct Interrumpida {};

// Gathers small pieces of output into large ones for an Entrega.
struct Trozos {
  const Entrega& entrega;
  std::string pendiente;
  bool bien = true;
  // False once the writer has given up; the bytes are then dropped.
  bool anadir(std::string_view bytes);
  // The same, throwing Interrumpida instead of answering false.
  void poner(std::string_view bytes);
  bool vaciar();
};

// Writes what `producir` makes to `nombre` ("-" for standard output), whole
// or not at all, and throws if it cannot: the error `producir` threw, or why
// the file was not written; a reader gone from a pipe ends the run without
// a word. `producir` adds its output to the Trozos it is given.
void escribirSalida(const std::string& nombre, const std::function<void(Trozos&)>& producir);

// What `producir` makes, in memory.
std::string enMemoria(const std::function<void(Trozos&)>& producir);

// The ending of a file name's last part, from its last dot, in lower case;
// empty when it has none ("-", /dev/stdout, /dev/fd/1).
std::string extension(const std::string& nombre);

// Refuses to send a picture to a terminal; `opcion` is the option that
// names where it goes, for the hint.
void noAUnaTerminal(const std::string& salida, const char* opcion);

#endif
