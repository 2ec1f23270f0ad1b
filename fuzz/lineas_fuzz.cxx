// Any bytes read as a map give the lines the reading rules give, read at
// once or a block at a time from a file, with blocks of any size; the rows
// a circuit keeps of them are written as the writing rules say and read
// back as the same rows. The rules come from a model of their own.
#include "support/reglas.h"
#include "nucleo/lectura.h"
#include "nucleo/lineas.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lineas = std::vector<std::string>;

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

// The file the reader reads, made anew for each input.
int archivo() {
  static const int fd = memfd_create("mapa", 0);
  exigir(fd >= 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return 0;
  // The first byte picks the reader's block size, so that short inputs
  // cross many blocks; the rest is the file.
  const std::size_t bloque = 1 + datos[0] % 64 * 17;
  const std::string_view bytes(reinterpret_cast<const char*>(datos) + 1, n - 1);
  const Lineas esperadas = lineasSegunLasReglas(bytes);

  Lineas deUnaVez;
  partirEnLineas(bytes, [&](std::string_view l) { deUnaVez.emplace_back(l); });
  exigir(deUnaVez == esperadas);

  const int fd = archivo();
  exigir(ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  exigir(lseek(fd, 0, SEEK_SET) == 0);
  Lineas porBloques;
  exigir(leerLineas(fd, [&](std::string_view l) {
    exigir(l.data()[l.size()] == '\0');
    porBloques.emplace_back(l);
    return true;
  }, bloque));
  exigir(porBloques == esperadas);

  // What a circuit keeps of them, written and read back.
  const Lineas filas = filasSegunLasReglas(bytes);
  const std::string escritos = bytesDeMapa(filas.size(), [&](std::size_t k) { return filas[k - 1].c_str(); });
  exigir(escritos == mapaSegunLasReglas(filas));
  Lineas releidas;
  for (const std::string& fila : filas)  // a final CR joins the LF after it
    releidas.push_back(!fila.empty() && fila.back() == '\r' ? fila.substr(0, fila.size() - 1) : fila);
  exigir(filasSegunLasReglas(escritos) == releidas);
  return 0;
}
