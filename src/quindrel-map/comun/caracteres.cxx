/*
 * Reads a row's bytes as UTF-8 characters where they allow it, and as plain bytes where they do
 * not. puntosDeCodigo decides this for the whole row, by a count or nullopt, and the column, the
 * character shown and the worded length follow its verdict, so they agree about a row. bytesEnUtf8
 * instead judges each sequence by itself.
 */
#include "caracteres.h"

#include "fallo.h"
#include "idioma.h"

#include <cstdio>

namespace {

bool continua(unsigned char b) { return (b & 0xc0) == 0x80; }

// The length a first byte announces, or 0 where it can start no character: continuation bytes,
// 0xC0 and 0xC1, which would only start overlong forms, and bytes above 0xF4, past U+10FFFF.
std::size_t largoDeCaracter(unsigned char b) {
  return b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
}

}  // namespace

std::optional<std::size_t> puntosDeCodigo(std::string_view texto) {
  std::size_t i = 0, puntos = 0;
  while (i < texto.size() && continua(static_cast<unsigned char>(texto[i]))) ++i;
  while (i < texto.size()) {
    const std::size_t largo = largoDeCaracter(static_cast<unsigned char>(texto[i]));
    if (largo == 0) return std::nullopt;
    // Stopping at the end of the text lets a cut last character pass and count as one: "a" and a
    // lone 0xC3 give 2.
    for (std::size_t k = 1; k < largo && i + k < texto.size(); ++k)
      if (!continua(static_cast<unsigned char>(texto[i + k]))) return std::nullopt;
    i += largo;
    ++puntos;
  }
  return puntos;
}

std::size_t columnaDe(std::string_view fila, std::size_t i) {
  if (!puntosDeCodigo(fila)) return i + 1;
  // The prefix of a row that reads also reads, as a cut at its end is tolerated, so there is a
  // value here. In "éa", byte 2 has one character before it: column 2.
  return *puntosDeCodigo(fila.substr(0, i)) + 1;
}

std::string mostrarCaracter(std::string_view fila, std::size_t i) {
  const auto b = static_cast<unsigned char>(fila[i]);
  const std::size_t largo = largoDeCaracter(b);
  if (b < 0x80 || largo == 0 || i + largo > fila.size() || !puntosDeCodigo(fila)) return mostrarByte(fila[i]);
  std::string bytes;
  for (std::size_t k = 0; k < largo; ++k) {
    char cifras[8];
    std::snprintf(cifras, sizeof cifras, "%s0x%02X", k == 0 ? "" : " ", static_cast<unsigned char>(fila[i + k]));
    bytes += cifras;
  }
  // Code points from U+0080 to U+009F are control characters: shown as bytes alone.
  const bool control = b == 0xc2 && static_cast<unsigned char>(fila[i + 1]) < 0xa0;
  if (control) return formato(_("bytes %s"), {bytes});
  return formato(_("%s (bytes %s)"), {citado(std::string(fila.substr(i, largo))), bytes});
}

std::string bytesEnUtf8(std::string_view texto) {
  std::string hecho;
  for (std::size_t i = 0; i < texto.size();) {
    const auto b = static_cast<unsigned char>(texto[i]);
    std::size_t largo = largoDeCaracter(b);
    for (std::size_t k = 1; largo > 1 && k < largo; ++k)
      if (i + k >= texto.size() || !continua(static_cast<unsigned char>(texto[i + k]))) largo = 0;
    // Only this byte is escaped, and the next is tried as a start of its own: 0xC3 before "a"
    // becomes \xC3a.
    if (largo == 0) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", b);
      hecho += escape;
      ++i;
      continue;
    }
    hecho.append(texto.substr(i, largo));
    i += largo;
  }
  return hecho;
}

bool unByteCadaCaracter(std::string_view fila) {
  const std::optional<std::size_t> caracteres = puntosDeCodigo(fila);
  return !caracteres || *caracteres == fila.size();
}

std::string largoDeFila(const std::string& numero, std::string_view fila) {
  if (!unByteCadaCaracter(fila)) {
    const std::size_t caracteres = *puntosDeCodigo(fila);
    return formato(segun(caracteres, "row %s has %s character and %s bytes", "row %s has %s characters and %s bytes"),
                   {numero, std::to_string(caracteres), std::to_string(fila.size())});
  }
  return formato(segun(fila.size(), "row %s has %s character", "row %s has %s characters"),
                 {numero, std::to_string(fila.size())});
}
