// Bytes as base64, as Tiled writes a layer's data: what the tests and the
// bench make Tiled maps of every encoding with.
#ifndef QUINDREL_PRUEBAS_BASE64_H
#define QUINDREL_PRUEBAS_BASE64_H

#include <cstdint>
#include <string>

inline std::string base64(const std::string& bytes) {
  static const char cifras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string texto;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    texto += cifras[n >> 18 & 63];
    texto += cifras[n >> 12 & 63];
    texto += i + 1 < bytes.size() ? cifras[n >> 6 & 63] : '=';
    texto += i + 2 < bytes.size() ? cifras[n & 63] : '=';
  }
  return texto;
}

#endif
