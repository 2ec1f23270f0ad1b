/*
 * Output gathers in a Trozos and goes on in large pieces, to the safe writer or to a string in
 * memory. Once a hand-over fails, bien stays false, and poner turns that into an Interrumpida that
 * unwinds the producer; escribirSalida catches it and throws for the writer's own reason. What is
 * still pending at the end leaves only by a last vaciar, after the producer returns.
 */
#include "salida.h"

#include "fallo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

bool Trozos::anadir(std::string_view bytes) {
  if (!bien) return false;
  pendiente.append(bytes);
  // 1 << 16 is 65536: 65535 pending bytes wait, and one more sends them all in one piece.
  return pendiente.size() < std::size_t{1} << 16 || vaciar();
}

void Trozos::poner(std::string_view bytes) {
  if (!anadir(bytes)) throw Interrumpida{};
}

bool Trozos::vaciar() {
  // After a failure entrega is not called again, and an empty buffer is not handed over.
  bien = bien && (pendiente.empty() || entrega(pendiente));
  pendiente.clear();
  return bien;
}

namespace {

// The output being written, for the line that says why a save waits.
std::string enEspera;

void decirQueEspera() {
  std::fprintf(stderr, "quindrel-map: %s: %s\n", mostrar(enEspera).c_str(),
               _("another program is saving this file; waiting for it to end (Ctrl-C stops waiting)"));
}

}  // namespace

void escribirSalida(const std::string& nombre, const std::function<void(Trozos&)>& producir) {
  // An error found while the output is made crosses the writer, which
  // removes what it made; a writer that gave up stops the output here, and
  // says why below.
  const Productor hacer = [&](const Entrega& entrega) {
    Trozos trozos{entrega, {}};
    try {
      producir(trozos);
    } catch (const Interrumpida&) {
      return false;
    }
    return trozos.vaciar();
  };
  // The callback takes no arguments, so the name must be in enEspera before the writer can call
  // it.
  enEspera = nombre;
  alEsperarOtroGuardado = decirQueEspera;
  // "-" is standard output itself, which needs no name to be reached.
  const Resultado escrito = nombre == "-" ? escribirMapa(1, hacer) : escribirMapa(nombre.c_str(), hacer);
  if (escrito) return;
  if (escrito.error == EPIPE) throw Fallo{nombre, "", 2, true};
  throw falloDeEscritura(nombre, escrito);
}

std::string enMemoria(const std::function<void(Trozos&)>& producir) {
  std::string bytes;
  const Entrega guardar = [&bytes](std::string_view trozo) {
    bytes.append(trozo);
    return true;
  };
  Trozos trozos{guardar, {}};
  producir(trozos);
  trozos.vaciar();
  return bytes;
}

std::string extension(const std::string& nombre) {
  const std::size_t barra = nombre.rfind('/');
  const std::string ultimo = barra == std::string::npos ? nombre : nombre.substr(barra + 1);
  const std::size_t punto = ultimo.rfind('.');
  // A dot that opens the name starts no ending: "a/.png" gives "", "a/b.PNG" gives ".png".
  if (punto == std::string::npos || punto == 0) return "";
  std::string final = ultimo.substr(punto);
  std::transform(final.begin(), final.end(), final.begin(), [](unsigned char c) { return std::tolower(c); });
  return final;
}

void noAUnaTerminal(const std::string& salida, const char* opcion) {
  struct stat destino {};
  if (salida == "-" ? fstat(1, &destino) != 0 : stat(salida.c_str(), &destino) != 0) return;
  if (!S_ISCHR(destino.st_mode)) return;
  // /dev/null is a character device too, so only the device number of a terminal open as
  // descriptor 0, 1 or 2 is refused.
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat terminal {};
    if (isatty(fd) && fstat(fd, &terminal) == 0 && terminal.st_rdev == destino.st_rdev) {
      throw Fallo{salida, formato(_("is a terminal, which cannot show a PNG picture; write it to a file (%s "
                                    "picture.png), or through a pipe to a program that reads it"),
                                  {opcion})};
    }
  }
}
