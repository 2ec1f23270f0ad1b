#include "fila.h"

#include "ventana.h"
#include "nucleo/reglas.h"

#include <FL/fl_utf8.h>

#include <cstring>

int caracteresEnFila() {
  return fl_utf_nb_char(reinterpret_cast<const unsigned char*>(text->value()), text->size());
}

bool filaCompleta() {
  // The list stores the text up to the first NUL: that is the row to judge.
  const char* fila = text->value();
  const std::size_t bytes = std::strlen(fila);
  if (bytes != static_cast<std::size_t>(text->size())) return false;
  const char prohibidos[] = {'\n', finDeMapa, '\0'};
  return caracteresEnFila() == static_cast<int>(celdasPorFila) && std::strpbrk(fila, prohibidos) == nullptr &&
         fila[bytes - 1] != '\r';
}
