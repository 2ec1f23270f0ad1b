#include "entrada.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Device and inode, not names, so a link or another spelling of a path still matches.
std::vector<Leido> leidos;

// A stream, read to its end into an unnamed temporary file, within the
// bound, so that it can be read twice; the copy's descriptor, at its start.
int copiarFlujo(int origen, const std::string& nombre, std::uint64_t maximo) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string carpeta = tmp && *tmp ? tmp : "/tmp";
  int copia = open(carpeta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copia < 0) {
    std::string plantilla = carpeta + "/quindrel-map-XXXXXX";
    copia = mkostemp(plantilla.data(), O_CLOEXEC);
    if (copia >= 0) unlink(plantilla.c_str());
  }
  if (copia < 0) throw falloDeSistema(carpeta, _("cannot make a temporary file for standard input"));
  Cerrar cerrar{copia};
  std::uint64_t total = 0;
  std::vector<char> bloque(bloqueDeLectura);
  for (;;) {
    const ssize_t n = read(origen, bloque.data(), bloque.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw falloDeSistema(nombre, _("cannot read"));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > maximo) demasiadoGrande(nombre, maximo);
    for (ssize_t hecho = 0; hecho < n;) {
      const ssize_t m = write(copia, bloque.data() + hecho, static_cast<std::size_t>(n - hecho));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) throw falloDeSistema(carpeta, _("cannot spool standard input"));
      hecho += m;
    }
  }
  if (lseek(copia, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, _("cannot read"));
  cerrar.fd = -1;
  return copia;
}

// A pipe reached through a descriptor (bash's <(...) gives /dev/fd/N): read
// whole, as standard input is. A FIFO in a folder (mkfifo) stays refused,
// as any file that is no regular one: nothing says a program will ever
// write to it. -1 with errno EINVAL for what is no such pipe.
int abrirTubo(const std::string& nombre, std::uint64_t maximo) {
  const int camino = open(nombre.c_str(), O_PATH | O_CLOEXEC);
  if (camino < 0) return -1;
  const Cerrar cerrarCamino{camino};
  char destino[64] = {};
  const std::string enProc = "/proc/self/fd/" + std::to_string(camino);
  const ssize_t largo = readlink(enProc.c_str(), destino, sizeof destino - 1);
  if (largo < 5 || std::string_view(destino, 5) != "pipe:") {
    errno = EINVAL;
    return -1;
  }
  const int tubo = open(enProc.c_str(), O_RDONLY | O_CLOEXEC);
  if (tubo < 0) return -1;
  const Cerrar cerrar{tubo};
  return copiarFlujo(tubo, nombre, maximo);
}

// Standard input as a file that can be read twice: a regular file opened
// anew from its start, anything else copied to an unnamed temporary file,
// once: "-" named twice (diff - -) reads the same bytes both times.
int abrirEstandar(std::uint64_t maximo) {
  static int copiado = -1;
  if (copiado >= 0) {
    if (lseek(copiado, 0, SEEK_SET) != 0) throw falloDeSistema("-", _("cannot read"));
    return dup(copiado);
  }
  struct stat datos {};
  if (fstat(0, &datos) != 0) throw falloDeSistema("-", _("cannot read"));
  // A file is opened anew, from its start; without /proc, that cannot be
  // done, and it is copied as a stream is.
  if (S_ISREG(datos.st_mode)) {
    const int fd = abrirParaLeer("/proc/self/fd/0");
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  if (S_ISDIR(datos.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const int copia = copiarFlujo(0, "-", maximo);
  copiado = copia;
  return dup(copia);
}

}  // namespace

int abrirEntrada(const std::string& nombre, std::uint64_t maximo, std::uint64_t* tamano) {
  int fd = nombre == "-" ? abrirEstandar(maximo) : abrirParaLeer(nombre.c_str());
  if (fd < 0 && errno == EINVAL) fd = abrirTubo(nombre, maximo);
  if (fd < 0) {
    if (errno == EINVAL) throw Fallo{nombre, _("not a regular file")};
    throw falloDeSistema(nombre, _("cannot open"));
  }
  struct stat datos {};
  if (fstat(fd, &datos) != 0) {
    Cerrar cerrar{fd};
    throw falloDeSistema(nombre, _("cannot read"));
  }
  const auto bytes = static_cast<std::uint64_t>(datos.st_size);
  if (bytes > maximo) {
    close(fd);
    demasiadoGrande(nombre, maximo);
  }
  leidos.push_back({datos.st_dev, datos.st_ino});
  if (tamano) *tamano = bytes;
  return fd;
}

const std::vector<Leido>& archivosLeidos() { return leidos; }

void noSobreLoLeido(const std::string& salida) {
  struct stat escrito {};
  // An output that cannot be examined, such as one not yet made, is let through here. For "-"
  // descriptor 1 is examined, which catches a shell redirection onto an input.
  if ((salida == "-" ? fstat(1, &escrito) : stat(salida.c_str(), &escrito)) != 0) return;
  for (const Leido& leido : leidos) {
    if (escrito.st_dev == leido.dispositivo && escrito.st_ino == leido.nodo) {
      throw Fallo{salida, _("is the file being read; name another file to write")};
    }
  }
}

std::string leerHasta(const std::string& nombre, int fd, std::uint64_t maximo) {
  // Room for the file as it stands, one byte more to see that it ended;
  // grown if it grows meanwhile.
  struct stat datos {};
  const std::uint64_t tamano = fstat(fd, &datos) == 0 && datos.st_size > 0 ? static_cast<std::uint64_t>(datos.st_size) : 0;
  // A 100,000-byte file gets 100,001 bytes of room, so the read that returns 0 comes without
  // growing the buffer; small or unsized inputs start at 65,536, or at `maximo` if that is less.
  std::string bytes(std::min(maximo, std::max<std::uint64_t>(tamano + 1, 1 << 16)), '\0');
  std::size_t leidos = 0;
  for (;;) {
    if (leidos == bytes.size()) {
      if (bytes.size() == maximo) break;
      bytes.resize(std::min<std::uint64_t>(maximo, 2 * bytes.size()));
    }
    const ssize_t n = read(fd, bytes.data() + leidos, bytes.size() - leidos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw falloDeSistema(nombre, _("cannot read"));
    if (n == 0) break;
    leidos += static_cast<std::size_t>(n);
  }
  bytes.resize(leidos);
  return bytes;
}

std::string leerTodo(const std::string& nombre, int fd, std::uint64_t maximo) {
  // One byte past the limit tells a file of exactly `maximo` bytes, which is accepted, from a
  // longer one, which leerHasta would cut without a word.
  std::string bytes = leerHasta(nombre, fd, maximo + 1);
  if (bytes.size() > maximo) demasiadoGrande(nombre, maximo);
  return bytes;
}

void demasiadoGrande(const std::string& nombre, std::uint64_t maximo) {
  throw Fallo{nombre, formato(_("larger than %s MiB, the most this command reads"), {std::to_string(maximo >> 20)})};
}

std::size_t contarFilas(const std::string& nombre, int fd) {
  std::size_t lineas = 0;
  // The last number seen is the count; it stays 0 if no row is reported.
  leerMapa(nombre, fd, [&](std::string_view, Corte, std::size_t numero, std::size_t) { lineas = numero; });
  if (lseek(fd, 0, SEEK_SET) != 0) throw falloDeSistema(nombre, _("cannot read"));
  return filasDeLineas(lineas);
}

namespace {
std::uint64_t cotaTiled = maximoTiled;
}

std::uint64_t cotaDeTiled() { return cotaTiled; }
// Divides the full maximum anew, so repeated calls do not compound: 4 jobs get a quarter each, and
// 0 counts as 1 job instead of dividing by zero.
void repartirCotas(std::size_t trabajos) { cotaTiled = maximoTiled / std::max<std::size_t>(trabajos, 1); }
