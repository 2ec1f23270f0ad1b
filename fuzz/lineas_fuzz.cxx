// Any bytes read as a map give rows a map file can hold, and writing those
// rows and reading them again gives them back. Reading in two blocks gives
// the same lines as reading at once.
#include "mapfile/lineas.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lineas = std::vector<std::string>;

Lineas partir(std::string_view bytes) {
  Lineas lineas;
  partirEnLineas(bytes, [&](std::string_view l) { lineas.emplace_back(l); });
  return lineas;
}

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(datos), n);
  const Lineas lineas = partir(bytes);
  exigir(!lineas.empty());
  for (const std::string& linea : lineas)
    exigir(linea.size() <= maxCaracteresLinea && linea.find_first_of(std::string("\n\0\x1a", 3)) == std::string::npos);

  const std::string_view hasta = bytes.substr(0, bytes.find(finDeMapa));
  Lineas enDos;
  const auto anotar = [&](std::string_view l) { enDos.emplace_back(l); };
  const std::size_t usados = partirLineas(hasta.substr(0, hasta.size() / 2), false, anotar);
  partirLineas(hasta.substr(usados), true, anotar);
  exigir(enDos == lineas);

  // The editor keeps every line but the count line and the last.
  const Lineas filas(lineas.begin() + 1, lineas.end() - (lineas.size() > 1 ? 1 : 0));
  Lineas esperadas = {std::to_string(filas.size())};
  for (const std::string& fila : filas)  // a final CR joins the LF after it
    esperadas.push_back(!fila.empty() && fila.back() == '\r' ? fila.substr(0, fila.size() - 1) : fila);
  esperadas.push_back("");
  const std::string escritos = bytesDeMapa(filas.size(), [&](std::size_t k) { return filas[k - 1].c_str(); });
  exigir(partir(escritos) == esperadas);
  return 0;
}
