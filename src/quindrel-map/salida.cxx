#include "salida.h"
#include "fallo.h"

#include <sys/stat.h>

#include <exception>

bool Trozos::anadir(std::string_view bytes) {
  if (!bien) return false;
  pendiente.append(bytes);
  return pendiente.size() < std::size_t{1} << 16 || vaciar();
}

void Trozos::poner(std::string_view bytes) {
  if (!anadir(bytes)) throw Interrumpida{};
}

bool Trozos::vaciar() {
  bien = bien && (pendiente.empty() || entrega(pendiente));
  pendiente.clear();
  return bien;
}

void escribirSalida(const std::string& nombre, const std::function<void(Trozos&)>& producir) {
  // An error found while the output is made must not cross the writer,
  // which has a file and the signal mask to put right: it is kept, the
  // writer told to give up, and the error thrown again once it has.
  std::exception_ptr error;
  const bool escrito = escribirMapa(nombre.c_str(), [&](const Entrega& entrega) {
    Trozos trozos{entrega, {}};
    try {
      producir(trozos);
    } catch (const Interrumpida&) {
      return false;
    } catch (...) {
      error = std::current_exception();
      return false;
    }
    return trozos.vaciar();
  });
  if (error) std::rethrow_exception(error);
  if (!escrito) throw falloDeSistema(nombre, "cannot write");
}

void noSobreLaEntrada(const std::string& salida, const std::string& entrada) {
  struct stat escrito {}, leido {};
  if (stat(salida.c_str(), &escrito) == 0 && stat(entrada.c_str(), &leido) == 0 &&
      escrito.st_dev == leido.st_dev && escrito.st_ino == leido.st_ino) {
    throw Fallo{salida, "is the file being read; name another file to write"};
  }
}
