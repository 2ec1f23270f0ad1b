// Many maps in one run: each input's output named after it in a folder,
// the work spread over processes, one line for each map that fails.
#ifndef QUINDREL_MAPA_LOTE_H
#define QUINDREL_MAPA_LOTE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The output of `entrada` in `carpeta`: its last name, its extension (if
// any) replaced by `extension` (".png", ".tmx", ".txt").
std::string salidaEnCarpeta(const std::string& carpeta, const std::string& entrada, const std::string& extension);

// Refuses, before anything is written, a folder that is not one, standard
// input among the inputs, and two inputs whose outputs would share a name;
// then makes the folder where there is none (not the folders above it).
void comprobarLote(const std::string& carpeta, const std::vector<std::string>& entradas,
                   const std::vector<std::string>& salidas);

// -j's value: a whole number from 1, or, when not given, the processors
// this process may run on.
std::size_t trabajosDe(const std::string& texto);

// Runs `uno` on each input index in `trabajos` processes, each with its
// share of the bound on what one run reads; a failure is one line naming
// its map, and the others go on. On a terminal, standard error shows how
// many are done, the time taken and the time left, and is cleared at the
// end. Returns 0 when every map was done, 2 when any failed.
int enLote(const std::vector<std::string>& entradas, std::size_t trabajos, const std::function<void(std::size_t)>& uno);

#endif
