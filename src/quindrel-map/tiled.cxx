/*
 * Makes the picture of the ten digit tiles as PNG bytes in memory, and settles which Tiled format
 * is meant from a file name or a --format value, throwing a Fallo when it is neither.
 */
#include "tiled.h"
#include "fallo.h"
#include "indexado.h"

#include <algorithm>
#include <cctype>

std::string pngDelConjunto() {
  std::string bytes;
  const Entrega guardar = [&bytes](std::string_view trozo) {
    bytes.append(trozo);
    return true;
  };
  Trozos trozos{guardar, {}};
  escribirPng(trozos, 10 * anchoBaldosa, altoBaldosa, [](const PonerFila& poner) {
    std::array<unsigned char, 10 * anchoBaldosa> fila{};
    for (int y = 0; y < altoBaldosa; ++y) {
      for (int d = 0; d < 10; ++d) {
        const IndicesBaldosa& baldosa = indicesDe(static_cast<char>('0' + d));
        // Row y of digit d's tile goes d tile widths into the strip's row, so digit 3 starts after
        // three tiles.
        std::copy_n(&baldosa[static_cast<std::size_t>(y) * anchoBaldosa], anchoBaldosa, &fila[static_cast<std::size_t>(d) * anchoBaldosa]);
      }
      poner(fila.data());
    }
  });
  // Trozos holds back its last bytes until emptied; without this the PNG would lose its end.
  trozos.vaciar();
  return bytes;
}

Formato formatoDe(const std::string& nombre) {
  std::string final = nombre.size() >= 4 ? nombre.substr(nombre.size() - 4) : "";
  std::transform(final.begin(), final.end(), final.begin(), [](unsigned char c) { return std::tolower(c); });
  if (final == ".tmx") return Formato::tmx;
  if (final == ".tmj") return Formato::tmj;
  throw Fallo{nombre, nombre == "-" || extension(nombre).empty()
                         ? "its name does not say which kind of Tiled map to write: give --format tmx or --format tmj"
                         : "a Tiled map's name ends in .tmx (XML) or .tmj (JSON)"};
}

// Matched exactly, unlike a name's ending, which is lowercased first: TMX is refused here.
Formato formatoLlamado(const std::string& nombre) {
  if (nombre == "tmx") return Formato::tmx;
  if (nombre == "tmj") return Formato::tmj;
  throw Fallo{"--format " + nombre, "not tmx or tmj"};
}
