// The system calls of a save, each through the test hook, and the steps
// every way of writing shares: writing all of a piece, folders, temporary
// files and their names.
#ifndef QUINDREL_NUCLEO_LLAMADAS_H
#define QUINDREL_NUCLEO_LLAMADAS_H

#include "escritura.h"
#include "resultado.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

using Reloj = std::chrono::steady_clock;

// The step under way, and the step at which the save's error arose.
extern Paso pasoEnCurso;
extern Paso pasoDelFallo;

// Marks the step a part of the save takes while it lasts.
struct Etapa {
  Paso antes;
  explicit Etapa(Paso paso) : antes(pasoEnCurso) { pasoEnCurso = paso; }
  ~Etapa() { pasoEnCurso = antes; }
  Etapa(const Etapa&) = delete;
  Etapa& operator=(const Etapa&) = delete;
};

// Fails the step under way with `error`; returns -1, as a failed call does.
int fallar(int error);

// Makes a system call, unless the test hook fails it; a failure is the
// step's.
template <class Llamada>
auto llamar(const char* nombre, Llamada llamada) -> decltype(llamada()) {
  const int inyectado = antesDeLlamada ? antesDeLlamada(nombre) : 0;
  if (inyectado > 0) return fallar(inyectado);
  const auto hecha = llamada();
  if (hecha < 0) pasoDelFallo = pasoEnCurso;
  return hecha;
}

// Keeps a failure's errno and step through what is undone after it.
struct ConservarError {
  int error = errno;
  Paso paso = pasoDelFallo;
  ConservarError() = default;
  ~ConservarError() {
    errno = error;
    pasoDelFallo = paso;
  }
  ConservarError(const ConservarError&) = delete;
  ConservarError& operator=(const ConservarError&) = delete;
};

// A descriptor the save opened, closed when it goes out of scope (keeping
// the failure's errno) unless it is let go of first.
struct Descriptor {
  int fd;
  explicit Descriptor(int abierto = -1) : fd(abierto) {}
  ~Descriptor() { cerrar(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  operator int() const { return fd; }
  // Closes it now, keeping errno.
  void cerrar();
  // Closes it now, as the last check that its bytes were taken: false, the
  // step failed, when the close says they were not.
  bool cerrarComprobando();
};

// Where a save goes on when the way at hand cannot make it.
enum class Rumbo { hecho, fallido, enSuSitio };

// Closes a descriptor the save no longer needs, keeping errno.
void soltar(int fd);

bool mismoArchivo(const struct stat& a, const struct stat& b);

// The name under /proc that reaches the file open at `fd`.
std::string caminoDe(int fd);

// Writes all of `bytes` at `desde` (or, with desde < 0, where the descriptor
// stands), going on after short writes and interruptions; a pipe or device
// that cannot take them now is waited for, `sinAvanceMs` at most without
// taking a byte (ETIMEDOUT), or as long as it needs when that is negative.
bool escribirTodo(int fd, std::string_view bytes, off_t desde = -1, int sinAvanceMs = -1);

// Writes each piece of the map as it comes, and starts it to the disk.
bool escribirTrozos(int fd, const Productor& producir);

// All of a map's bytes in memory, for the writers that need its size first.
bool reunir(const Productor& producir, std::string& bytes);

// The folder `camino` names a file in, opened to work in, and the file's
// own name there.
int abrirCarpeta(const std::string& camino, std::string& nombre);

// The folder the file open at `fd` stands in, and its name there, checked
// to be that very file still: a name that changed under the save fails it
// (ESTALE). Where the file's whole path is too long for the system to give
// (4096 bytes or more), the folder of `dado`, the name the file was opened
// by, when that is no link.
int carpetaDelArchivo(int fd, const struct stat& datos, std::string& nombre, const char* dado = nullptr);

// So that a new name survives a power cut. The map is in place and whole
// by now, so a failure here is not reported: the save did happen.
void sincronizarCarpeta(int carpeta);

// A new file in `carpeta`: unnamed where the file system can, else named
// from `prefijo` (`nombre` then holds its name). A named file is locked
// while it is open, so that a look for what interrupted saves left passes
// it by.
int crearArchivo(int carpeta, mode_t modo, const std::string& prefijo, std::string& nombre);
// A new file in `carpeta` named from `prefijo`, locked as above.
int crearArchivoNombrado(int carpeta, mode_t modo, const std::string& prefijo, std::string& nombre);

// Gives an unnamed file a temporary name from `prefijo` in its folder, and
// locks it as above; a named one has it.
bool nombrarTemporal(int fd, int carpeta, const std::string& prefijo, std::string& nombre);

// Removes the temporary name `nombre`, if any, and forgets it; errno stays.
void borrar(int carpeta, std::string& nombre);

// Removes the name `nombre` in `carpeta` if it still names the file
// `datos` describes; errno stays.
void borrarSiEs(int carpeta, const std::string& nombre, const struct stat& datos);

#endif
