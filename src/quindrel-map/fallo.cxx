#include "fallo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Fallo falloDeSistema(const std::string& nombre, const std::string& que) {
  return {nombre, que + ": " + std::strerror(errno)};
}

void avisar(const std::string& nombre, const std::string& texto) {
  std::fprintf(stderr, "quindrel-map: %s: warning: %s\n", nombre.c_str(), texto.c_str());
}

std::string mostrarByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  char texto[16];
  if (b > 0x20 && b < 0x7f && b != '\'') {
    std::snprintf(texto, sizeof texto, "'%c'", c);
  } else {
    std::snprintf(texto, sizeof texto, "byte 0x%02X", b);
  }
  return texto;
}
