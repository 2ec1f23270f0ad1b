#include "fila.h"

#include "ventana.h"
#include "../mapfile/lineas.h"

#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>

int caracteresEnFila() {
  const char* const fin = text->value() + text->size();
  int caracteres = 0;
  for (const char* c = text->value(); c < fin; c += std::max(fl_utf8len(*c), 1)) ++caracteres;
  return caracteres;
}

bool filaCompleta() {
  // The list stores the text up to the first NUL: that is the row to judge.
  const char* fila = text->value();
  const std::size_t bytes = std::strlen(fila);
  if (bytes != static_cast<std::size_t>(text->size())) return false;
  const char prohibidos[] = {'\n', finDeMapa, '\0'};
  return caracteresEnFila() == 6 && std::strpbrk(fila, prohibidos) == nullptr &&
         fila[bytes - 1] != '\r';
}
