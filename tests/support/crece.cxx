// Preloaded into the map command by the tests, makes a file grow as fast as
// it is read: once the program has read the file named by QUINDREL_CRECE
// to its end, every further read of it returns a buffer of 'x' bytes, as
// if another program kept appending to it. No <unistd.h>: its fortified
// read would clash with this one.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

extern "C" ssize_t read(int fd, void* datos, std::size_t cuantos) {
  using Leer = ssize_t (*)(int, void*, std::size_t);
  static const auto leer = reinterpret_cast<Leer>(dlsym(RTLD_NEXT, "read"));
  const ssize_t leidos = leer(fd, datos, cuantos);
  const char* nombre = std::getenv("QUINDREL_CRECE");
  struct stat archivo {}, abierto {};
  if (leidos != 0 || cuantos == 0 || !nombre || stat(nombre, &archivo) != 0 || fstat(fd, &abierto) != 0 ||
      archivo.st_dev != abierto.st_dev || archivo.st_ino != abierto.st_ino) {
    return leidos;
  }
  std::memset(datos, 'x', cuantos);
  return static_cast<ssize_t>(cuantos);
}
