/*
 * Reads numbers from option values and words what a command line lacks. numero returns nothing on
 * a bad value and leaves the error to its caller, while falta throws it.
 */
#include "opciones.h"

#include "fallo.h"

#include <algorithm>
#include <cctype>

std::optional<std::size_t> numero(const std::string& texto, std::size_t menor, std::size_t mayor) {
  // Eighteen digits fit in 64 bits, so stoull cannot overflow. Signs and blanks are refused; "007"
  // is 7.
  const bool digitos = !texto.empty() && texto.size() <= 18 &&
                       std::all_of(texto.begin(), texto.end(), [](unsigned char c) { return std::isdigit(c); });
  const std::size_t valor = digitos ? std::stoull(texto) : 0;
  if (!digitos || valor < menor || valor > mayor) return std::nullopt;
  return valor;
}

std::string conValor(const std::string& opcion, const std::string& valor) {
  const std::string junto = opcion + " " + valor;
  return junto.size() > 60 ? junto.substr(0, 60) + "..." : junto;
}

void falta(bool dado, const std::string& orden, const std::string& que) {
  if (!dado) throw Fallo{orden, formato(_("needs %s; see quindrel-map %s --help"), {que, orden})};
}

void faltaEntradaOSalida(const std::string& orden, const std::string& entrada, const std::string& que,
                         const std::string& salida) {
  // The input is checked first: when both are missing, only it is named.
  falta(!entrada.empty(), orden, que);
  falta(!salida.empty(), orden, _("-o and the file to write"));
}
