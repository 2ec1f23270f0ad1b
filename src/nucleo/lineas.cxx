/*
 * Puts the cortarLineas template behind std::function, for callers that need no Corte.
 */
#include "lineas.h"

std::size_t partirLineas(std::string_view bytes, bool fin,
                         const std::function<void(std::string_view)>& linea) {
  return cortarLineas(bytes, fin, [&linea](std::string_view l, Corte) { linea(l); });
}

void partirEnLineas(std::string_view bytes, const std::function<void(std::string_view)>& linea) {
  // Without a finDeMapa, find gives npos and substr keeps everything.
  partirLineas(bytes.substr(0, bytes.find(finDeMapa)), true, linea);
}
