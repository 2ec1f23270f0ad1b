// How a save ends: done, or the errno that stopped it and the step it
// stopped at, for the user to be told both.
#ifndef QUINDREL_NUCLEO_RESULTADO_H
#define QUINDREL_NUCLEO_RESULTADO_H

#include <string>

// The steps of a save, in the order a save takes them.
enum class Paso {
  abrir,        // opening the name, following its links, finding its folder
  esperar,      // waiting for another save writing the same file in place
  crear,        // making the new file
  copia,        // reading the old map and making the backup beside it
  escribir,     // writing the map's bytes
  atributos,    // giving the new file the old one's owner, mode, ACL, attributes and flags
  volcar,       // flushing the new file to the disk
  renombrar,    // giving the new file its name, or putting it in the old one's place
  cerrar,       // closing the file written
};

struct Resultado {
  int error = 0;  // 0 when the save was done
  Paso paso = Paso::abrir;
  // Where a save in place that could not put the old map back left the
  // backup that holds it; empty when none is left.
  std::string copia{};
  explicit operator bool() const { return error == 0; }
};

#endif
