#include "escritura.h"
#include "lineas.h"
#include "mapfile.h"
#include "../editor/ventana.h"

// The list is walked forward line by line, which its line cache makes one
// step each, and each piece of the map goes to the disk as it is made.
bool guardarCircuito(const char* nombre) {
  return escribirMapa(nombre, [](const Entrega& entregar) {
    return producirMapa(
        static_cast<std::size_t>(circuito->size()),
        [](std::size_t k) { return circuito->text(static_cast<int>(k)); }, entregar);
  });
}
