#include "mapfile.h"

#include "editor/ventana.h"
#include "nucleo/escritura.h"
#include "nucleo/mapa.h"

#include <FL/Fl.H>

namespace {

// While a save waits for another program's, the windows are redrawn when
// the window system asks; every other event (a click, a key, a close) is
// dropped, since none may act before the save ends.
int nadaMasQueDibujar(int, Fl_Window*) { return 1; }

void redibujarMientrasEspera() {
  Fl::event_dispatch(nadaMasQueDibujar);
  Fl::check();
  Fl::event_dispatch(nullptr);
}

}  // namespace

// The list is walked forward line by line, which its line cache makes one
// step each.
Resultado guardarCircuito(const char* nombre) {
  mientrasEspera = redibujarMientrasEspera;
  return guardarFilas(nombre, static_cast<std::size_t>(circuito->size()),
                      [](std::size_t k) { return circuito->text(static_cast<int>(k)); });
}
