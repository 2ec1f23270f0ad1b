// What the tests look at in the folders they make: bytes, names and modes.
#ifndef QUINDREL_TESTS_ARCHIVOS_H
#define QUINDREL_TESTS_ARCHIVOS_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

// A descriptor of `camino` holding the write lock a save in place takes
// (an open file description's, on the whole file), as another program
// saving it would; -1 when it cannot be had. Closing it lets the lock go.
inline int cerrojoDeOtro(const std::string& camino) {
  const int fd = open(camino.c_str(), O_RDWR | O_CLOEXEC);
  struct flock cerrojo {};
  cerrojo.l_type = F_WRLCK;
  cerrojo.l_whence = SEEK_SET;
  if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &cerrojo) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The bytes of a file; none for a file that cannot be read.
inline std::string leer(const std::string& camino) {
  std::ifstream archivo(camino, std::ios::binary);
  std::ostringstream bytes;
  bytes << archivo.rdbuf();
  return bytes.str();
}

// Makes a file hold exactly `bytes`.
inline void escribir(const std::string& camino, const std::string& bytes) {
  std::ofstream(camino, std::ios::binary) << bytes;
}

// The names in a folder, dot files included; none for a folder that cannot
// be read.
inline std::set<std::string> nombresEn(const std::string& carpeta) {
  std::set<std::string> nombres;
  if (DIR* d = opendir(carpeta.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) nombres.insert(e->d_name);
    closedir(d);
  }
  return nombres;
}

// Permission bits of a file, 0 when there is none.
inline mode_t modo(const std::string& camino) {
  struct stat datos {};
  return stat(camino.c_str(), &datos) == 0 ? datos.st_mode & 07777 : 0;
}

#endif
