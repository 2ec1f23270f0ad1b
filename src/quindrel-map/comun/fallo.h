// How the map command tells what went wrong: every error is one line,
// "quindrel-map: NAME: what is wrong", NAME being the file or word at fault.
#ifndef QUINDREL_MAPA_FALLO_H
#define QUINDREL_MAPA_FALLO_H

#include "idioma.h"
#include "nucleo/resultado.h"

#include <string>

// Thrown by whatever finds an error; the command ends with `estado`.
struct Fallo {
  std::string nombre;
  std::string motivo;
  int estado = 2;
  bool callado = false;  // ends the run without a word, as when a pipe's reader left
};

// Prints the error on stderr, one line whatever names it holds, and returns
// its exit status.
int decir(const Fallo& fallo);

// A name or word as one line can show it: control bytes escaped, and a
// text longer than `maximo` bytes cut in the middle, its start and end kept.
std::string mostrar(const std::string& palabra, std::size_t maximo = 200);

// A file name as a shell takes it back, for a hint a user may type.
std::string paraLaConsola(const std::string& nombre);

// The same with the reason of a failed call, from errno.
Fallo falloDeSistema(const std::string& nombre, const std::string& que);

// A save of `nombre` that failed: why, and at which step.
Fallo falloDeEscritura(const std::string& nombre, const Resultado& fallo);

// A warning on stderr, in the same form, "warning: " (in the user's
// language) before the text.
void avisar(const std::string& nombre, const std::string& texto);
// The same line, to be told later.
std::string aviso(const std::string& nombre, const std::string& texto);

// A byte of a map as a reader can see it: itself when printable ASCII,
// else its hexadecimal value.
std::string mostrarByte(char c);

#endif
