// Any bytes read as a Tiled map, and every layer of it decoded as an import
// decodes it, end in cells or in a refusal: never in a crash, a hang, or
// memory beyond what the map declares.
#include "tiled/leido.h"
#include "comun/fallo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The file the reader reads, made anew for each input.
int archivo() {
  static const int fd = memfd_create("mapa", 0);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
  const int fd = archivo();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, datos, tamano, 0) != static_cast<ssize_t>(tamano)) std::abort();
  const std::string nombre = "/proc/self/fd/" + std::to_string(fd);
  try {
    const MapaLeido mapa = leerTiled(nombre);
    for (const CapaLeida& capa : mapa.capas) {
      // The import takes maps six wide; rows here are few, so that an input
      // runs in a moment.
      if (capa.ancho != 6 || capa.alto < 1 || capa.alto > 4096) continue;
      std::uint64_t celdas = 0;
      try {
        recorrerCeldas(nombre, capa, 6 * static_cast<std::uint64_t>(capa.alto), [&](const std::uint32_t*, std::size_t cuantas) { celdas += cuantas; });
        if (celdas != 6 * static_cast<std::uint64_t>(capa.alto)) std::abort();
      } catch (const Fallo&) {
        if (celdas > 6 * static_cast<std::uint64_t>(capa.alto)) std::abort();
      }
    }
  } catch (const Fallo&) {
  }
  return 0;
}
