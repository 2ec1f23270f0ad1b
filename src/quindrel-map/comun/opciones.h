// Option values as the subcommands take them.
#ifndef QUINDREL_MAPA_OPCIONES_H
#define QUINDREL_MAPA_OPCIONES_H

#include <cstddef>
#include <optional>
#include <string>

// A whole number from `menor` to `mayor`, written in plain digits; none
// when it is not.
std::optional<std::size_t> numero(const std::string& texto, std::size_t menor, std::size_t mayor);

// An option and the value it was given, for an error: a value of hundreds
// of digits is cut short.
std::string conValor(const std::string& opcion, const std::string& valor);

// What the command line lacks for `orden` is said in the command's own
// words: `dado` is false when it lacks `que`.
void falta(bool dado, const std::string& orden, const std::string& que);
// The same for a subcommand that reads `entrada` (`que` saying what it
// is) and writes `salida`.
void faltaEntradaOSalida(const std::string& orden, const std::string& entrada, const std::string& que,
                         const std::string& salida);

#endif
