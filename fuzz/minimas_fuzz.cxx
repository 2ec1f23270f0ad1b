// Any two texts: the changes found leave equal lines between them, in
// order, and remove and add as few lines as there are, as a table of
// longest common subsequences counts them (for texts small enough to make
// it). The first byte of the input says where the first text ends.
#include "cambios/diferencias.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

std::vector<std::string_view> lineas(std::string_view texto) {
  std::vector<std::string_view> l;
  while (!texto.empty()) {
    const std::size_t fin = std::min(texto.find('\n'), texto.size() - 1) + 1;
    l.push_back(texto.substr(0, fin));
    texto.remove_prefix(fin);
  }
  return l;
}

std::size_t comunMasLarga(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<std::size_t> fila(b.size() + 1), anterior(b.size() + 1);
  for (std::size_t i = a.size(); i-- > 0;) {
    std::swap(fila, anterior);
    for (std::size_t j = b.size(); j-- > 0;) {
      fila[j] = a[i] == b[j] ? anterior[j + 1] + 1 : std::max(anterior[j], fila[j + 1]);
    }
  }
  return fila[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
  if (tamano == 0) return 0;
  const std::string_view todo(reinterpret_cast<const char*>(datos) + 1, tamano - 1);
  const std::size_t corte = std::min<std::size_t>(todo.size(), datos[0] * todo.size() / 255);
  const std::string_view uno = todo.substr(0, corte), otro = todo.substr(corte);
  const std::vector<std::string_view> a = lineas(uno), b = lineas(otro);
  const std::vector<Cambio> cambios = diferenciasMinimas(uno, otro);
  std::size_t i = 0, j = 0, quitadas = 0, anadidas = 0;
  for (const Cambio& c : cambios) {
    // Each change holds a line, and an equal line at least parts two.
    exigir(c.enA + c.enB > 0 && c.a >= i && c.b >= j && c.a - i == c.b - j && (&c == &cambios.front() || c.a > i));
    for (; i < c.a; ++i, ++j) exigir(a[i] == b[j]);
    i += c.enA;
    j += c.enB;
    exigir(i <= a.size() && j <= b.size());
    quitadas += c.enA;
    anadidas += c.enB;
  }
  exigir(a.size() - i == b.size() - j);
  for (; i < a.size(); ++i, ++j) exigir(a[i] == b[j]);
  if (a.size() * b.size() <= 1000000) {
    const std::size_t comun = comunMasLarga(a, b);
    exigir(quitadas == a.size() - comun && anadidas == b.size() - comun);
  }
  return 0;
}
