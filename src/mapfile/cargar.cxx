#include "mapfile.h"

#include "editor/ventana.h"
#include "nucleo/mapa.h"

void cargarCircuito(const char* nombre) {
  const bool leido = leerLineasDeMapa(
      nombre, [] { circuito->clear(); }, [](std::string_view linea) { circuito->add(linea.data()); });
  // A file that cannot be read whole, or held, counts as one that cannot be
  // opened.
  if (!leido) return circuito->clear();
  circuito->remove(1);  // the count line, never read as a number
  circuito->remove(circuito->size());
  // The list finds a clicked line's number by walking from the line it
  // looked at last, the last one by now: from the first, a click near the
  // top, where the view stands, walks little.
  circuito->text(1);
}
