/*
 * Puts errors and warnings on standard error as one line each, with the control bytes in names and
 * reasons escaped so they cannot break it.
 */
#include "fallo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Fallo falloDeSistema(const std::string& nombre, const std::string& que) {
  return {nombre, que + ": " + std::strerror(errno)};
}

int decir(const Fallo& fallo) {
  // Buffered output goes out first, so on a shared terminal it stands before the error.
  std::fflush(stdout);
  std::fprintf(stderr, "quindrel-map: %s: %s\n", mostrar(fallo.nombre).c_str(), mostrar(fallo.motivo).c_str());
  return fallo.estado;
}

std::string mostrar(const std::string& palabra) {
  std::string visible;
  for (const char c : palabra) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, and escaped as controls.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      visible += escape;
    } else {
      visible += c;
    }
  }
  return visible;
}

void avisar(const std::string& nombre, const std::string& texto) {
  std::fprintf(stderr, "quindrel-map: %s: warning: %s\n", mostrar(nombre).c_str(), mostrar(texto).c_str());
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
