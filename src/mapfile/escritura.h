// Putting a map file's bytes on disk without ever destroying the old map.
#ifndef QUINDREL_MAPFILE_ESCRITURA_H
#define QUINDREL_MAPFILE_ESCRITURA_H

#include <functional>
#include <string_view>

// Makes `nombre` hold exactly the map's bytes. An existing map is replaced only once
// the new one is whole on disk: the bytes go to a new file in the same
// folder, which is flushed and then renamed over the old one. A symbolic
// link keeps being a link and the file it points to is replaced; the new
// file keeps the old one's permissions, and its owner where that may be
// set. Files that a rename would wrong (more hard links, devices, pipes) and
// files in a folder where nothing can be created are written in place.
// Returns false, with errno telling why, when the map could not be written;
// the old map is then as it was.
// The map's bytes come from `producir`, which hands them in order, a piece
// at a time, to the Entrega it is given; that returns false once the save
// has failed, and `producir` then stops and returns false. Each piece goes
// to the disk while the next one is made.
using Entrega = std::function<bool(std::string_view)>;
using Productor = std::function<bool(const Entrega&)>;
bool escribirMapa(const char* nombre, const Productor& producir);
// The same for bytes already in memory.
bool escribirMapa(const char* nombre, std::string_view bytes);

// The system calls of a save pass through this hook, so that tests can make
// each of them fail in turn. It gets the call's name and answers 0 to make
// the call, an errno to fail it with, or escrituraCorta to have a write
// write only part of its bytes.
constexpr int escrituraCorta = -1;
extern int (*antesDeLlamada)(const char* llamada);

#endif
