#include "fila.h"

#include "ventana.h"

#include <FL/fl_utf8.h>

#include <cstring>

int caracteresEnFila() {
  return fl_utf_nb_char(reinterpret_cast<const unsigned char*>(text->value()), text->size());
}

bool filaCompleta() {
  return caracteresEnFila() == 6 && std::strpbrk(text->value(), "\r\n") == nullptr;
}
