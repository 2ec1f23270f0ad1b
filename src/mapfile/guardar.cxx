#include "mapfile.h"

#include "editor/ventana.h"
#include "nucleo/mapa.h"

// The list is walked forward line by line, which its line cache makes one
// step each.
Resultado guardarCircuito(const char* nombre) {
  return guardarFilas(nombre, static_cast<std::size_t>(circuito->size()),
                      [](std::size_t k) { return circuito->text(static_cast<int>(k)); });
}
