/*
 * Opens input files under a size limit and reads them, turning system failures into a Fallo that
 * names the file. abrirEntrada measures the descriptor it opened, and leerEntera reads up to that
 * size through leerHasta. contarFilas goes through a map and rewinds it, so the same descriptor
 * can be read again.
 */
#include "entrada.h"

#include <sys/stat.h>

#include <cerrno>

int abrirEntrada(const std::string& nombre, std::uint64_t maximo, std::uint64_t* tamano) {
  const int fd = abrirParaLeer(nombre.c_str());
  if (fd < 0) {
    if (errno == EINVAL) throw Fallo{nombre, "not a regular file"};
    throw falloDeSistema(nombre, "cannot open");
  }
  struct stat datos {};
  if (fstat(fd, &datos) != 0) {
    Cerrar cerrar{fd};
    throw falloDeSistema(nombre, "cannot read");
  }
  const auto bytes = static_cast<std::uint64_t>(datos.st_size);
  if (bytes > maximo) {
    close(fd);
    throw Fallo{nombre, "larger than " + std::to_string(maximo >> 20) + " MiB, the most this command reads"};
  }
  if (tamano) *tamano = bytes;
  // The caller now owns the descriptor and must close it.
  return fd;
}

std::string leerEntera(const std::string& nombre, std::uint64_t maximo) {
  std::uint64_t tamano = 0;
  const Cerrar archivo{abrirEntrada(nombre, maximo, &tamano)};
  // The file may grow after its size was seen: what lies beyond is not read.
  return leerHasta(nombre, archivo.fd, tamano);
}

std::string leerHasta(const std::string& nombre, int fd, std::uint64_t maximo) {
  // The whole limit is allocated before reading, so callers keep it bounded; the end trims what a
  // shorter file left unfilled.
  std::string bytes(maximo, '\0');
  std::size_t leidos = 0;
  while (leidos < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + leidos, bytes.size() - leidos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw falloDeSistema(nombre, "cannot read");
    if (n == 0) break;
    leidos += static_cast<std::size_t>(n);
  }
  bytes.resize(leidos);
  return bytes;
}

std::size_t contarFilas(const std::string& nombre, int fd) {
  std::size_t lineas = 0;
  leerMapa(nombre, fd, [&](std::string_view, Corte, std::size_t numero, std::size_t) { lineas = numero; });
  if (lseek(fd, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, "cannot read");
  // Two lines are not rows: 5 lines give 3, and fewer than 2 give 0 instead of wrapping around.
  return lineas < 2 ? 0 : lineas - 2;
}
