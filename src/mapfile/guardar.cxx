#include "lineas.h"
#include "mapfile.h"
#include "../editor/ventana.h"

#include <cerrno>
#include <cstdio>

// One open stream, every call checked: a save either writes all of the map
// or says that it failed, never leaving a partial file taken for a good one.
bool guardarCircuito(const char* nombre) {
  std::vector<std::string_view> filas;
  filas.reserve(circuito->size());
  for (int k = 1; k <= circuito->size(); ++k) filas.emplace_back(circuito->text(k));
  const std::string bytes = bytesDeMapa(filas);

  std::FILE* archivo = std::fopen(nombre, "wb");
  if (!archivo) return false;
  const bool escrito = std::fwrite(bytes.data(), 1, bytes.size(), archivo) == bytes.size() &&
                       std::fflush(archivo) == 0;
  const int errorDeEscritura = errno;
  const bool cerrado = std::fclose(archivo) == 0;
  if (!escrito) errno = errorDeEscritura;
  return escrito && cerrado;
}
