#include "lineas.h"

std::size_t partirLineas(std::string_view bytes, bool fin,
                         const std::function<void(std::string_view)>& linea) {
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\n' || c == '\0') {
      linea(bytes.substr(inicio, i - inicio));
      inicio = ++i;
    } else if (c == '\r' && i + 1 == bytes.size() && !fin) {
      break;  // the LF that would pair with it may come in the next bytes
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      linea(bytes.substr(inicio, i - inicio));
      inicio = i += 2;
    } else {
      // The byte that does not fit starts the next line; nothing is dropped.
      if (i - inicio == maxCaracteresLinea) {
        linea(bytes.substr(inicio, maxCaracteresLinea));
        inicio = i;
      }
      ++i;
    }
  }
  if (!fin) return inicio;
  linea(bytes.substr(inicio));
  return bytes.size();
}

void partirEnLineas(std::string_view bytes, const std::function<void(std::string_view)>& linea) {
  partirLineas(bytes.substr(0, bytes.find(finDeMapa)), true, linea);
}
