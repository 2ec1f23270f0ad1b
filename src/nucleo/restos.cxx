/*
 * Finds the files that interrupted saves left in a map's folder and, as a separate step, deletes
 * them. restosDe resolves the map, scans its folder and records each leftover with its device,
 * inode and change time; quitarRestos compares that record with what now stands at the name before
 * unlinking it. Both apply the same lock test, to pass over files a save is holding.
 */
#include "restos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cctype>
#include <cstring>

std::string prefijoDe(const char* clase, ino_t mapa) { return clase + std::to_string(mapa) + "-"; }

namespace {

// Whether a save has the file at `camino` open and locked, as the writer
// locks the map it writes in place and the new files it names.
bool retenido(const std::string& camino) {
  // O_NONBLOCK keeps a FIFO at this name from blocking the open, and O_NOFOLLOW refuses a link.
  const int fd = ::open(camino.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock cerrojo {};
  cerrojo.l_type = F_WRLCK;
  cerrojo.l_whence = SEEK_SET;
  // This only asks, taking no lock: l_type comes back F_UNLCK when a write lock would fit, and
  // such a lock conflicts with readers' locks too. The zeroed start and length cover the whole
  // file.
  const bool tomado = ::fcntl(fd, F_OFD_GETLK, &cerrojo) == 0 && cerrojo.l_type != F_UNLCK;
  ::close(fd);
  return tomado;
}

// Six letters or digits: the random end of every such name.
bool azar(const char* texto) {
  std::size_t n = 0;
  for (; texto[n]; ++n)
    if (n == 6 || !(std::isalnum(static_cast<unsigned char>(texto[n])))) return false;
  return n == 6;
}

}  // namespace

std::vector<Resto> restosDe(const std::string& mapa) {
  std::vector<Resto> restos;
  char real[PATH_MAX];
  struct stat datos {};
  if (!::realpath(mapa.c_str(), real) || ::stat(real, &datos) != 0 || !S_ISREG(datos.st_mode)) return restos;
  const std::string camino = real;
  // For "/x" rfind gives 0, and the minimum of 1 keeps "/" as the folder.
  const std::string carpeta = camino.substr(0, std::max<std::size_t>(camino.rfind('/'), 1));
  DIR* lista = ::opendir(carpeta.c_str());
  if (!lista) return restos;
  const bool mapaRetenido = retenido(camino);
  const std::string suyoCopia = prefijoDe(prefijoDeCopia, datos.st_ino);
  const std::string suyoTemporal = prefijoDe(prefijoDeTemporal, datos.st_ino);
  for (const dirent* entrada; (entrada = ::readdir(lista));) {
    const char* nombre = entrada->d_name;
    const bool copia = std::strncmp(nombre, prefijoDeCopia, sizeof prefijoDeCopia - 1) == 0;
    if (!copia && std::strncmp(nombre, prefijoDeTemporal, sizeof prefijoDeTemporal - 1) != 0) continue;
    const std::string& suyo = copia ? suyoCopia : suyoTemporal;
    const bool seguro = std::strncmp(nombre, suyo.c_str(), suyo.size()) == 0 && azar(nombre + suyo.size());
    // With inode 42, "42-aB3dE9" after the prefix is seguro and "aB3dE9" is antiguo; the hyphen
    // keeps one name from being both.
    const bool antiguo = azar(nombre + (copia ? sizeof prefijoDeCopia : sizeof prefijoDeTemporal) - 1);
    if (!seguro && !antiguo) continue;
    const std::string resto = carpeta + (carpeta == "/" ? "" : "/") + nombre;
    struct stat suyos {};
    // A hard link to the map shares its inode, so it is passed over.
    if (::lstat(resto.c_str(), &suyos) != 0 || !S_ISREG(suyos.st_mode) || suyos.st_dev != datos.st_dev ||
        suyos.st_ino == datos.st_ino)
      continue;
    // A save in place holds the map's lock while its backup is needed.
    if ((copia && mapaRetenido) || retenido(resto)) continue;
    restos.push_back({resto, copia, seguro, suyos.st_dev, suyos.st_ino, suyos.st_ctim});
  }
  ::closedir(lista);
  return restos;
}

void quitarRestos(const std::vector<Resto>& avisados) {
  for (const Resto& resto : avisados) {
    struct stat ahora {};
    if (::lstat(resto.camino.c_str(), &ahora) == 0 && ahora.st_dev == resto.dispositivo &&
        ahora.st_ino == resto.inodo && ahora.st_ctim.tv_sec == resto.cambiado.tv_sec &&
        ahora.st_ctim.tv_nsec == resto.cambiado.tv_nsec && !retenido(resto.camino))
      ::unlink(resto.camino.c_str());
  }
}
