#include "fila.h"

#include "ventana.h"

#include <FL/fl_utf8.h>

int caracteresEnFila() {
  return fl_utf_nb_char(reinterpret_cast<const unsigned char*>(text->value()), text->size());
}
