// What an interrupted save of a map can leave beside it, and how those
// files are told apart: a save names its backup of the old map, and (where
// the file system makes no unnamed files) its new map while it is written,
// after the map's inode, which a save in place keeps and a killed
// replacing save leaves at the map's name.
#ifndef QUINDREL_NUCLEO_RESTOS_H
#define QUINDREL_NUCLEO_RESTOS_H

#include <sys/types.h>

#include <ctime>

#include <string>
#include <vector>

constexpr char prefijoDeCopia[] = ".quindrel-copia-";
constexpr char prefijoDeTemporal[] = ".quindrel-guardando-";

// The start of the name of a backup or new file (`clase`, one of the two
// prefixes) of the map whose inode is `mapa`; 0 for a map yet to be made.
std::string prefijoDe(const char* clase, ino_t mapa);

struct Resto {
  std::string camino;  // in the map's folder with its links followed
  bool copia;          // the old map's bytes; else a new map, maybe partial
  bool seguro;         // named after this map; else named as saves once were, by chance alone
  // Which file it was when found: a file put at its name since, even on
  // the same inode number, has another change time.
  dev_t dispositivo;
  ino_t inodo;
  struct timespec cambiado;
};

// The backups and new files of interrupted saves of the map at `mapa`
// (a path; links followed): those named after it, and those named the way
// saves named them before their names told their map. A file a running
// save holds (its lock, or the map's lock for a backup) is none. Empty when
// the map or its folder cannot be read.
std::vector<Resto> restosDe(const std::string& mapa);

// Removes the files of `avisados` still at their names, unless a save
// holds them now. For a save that succeeded, once the user was told.
void quitarRestos(const std::vector<Resto>& avisados);

#endif
