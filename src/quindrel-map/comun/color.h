// Colour in what a subcommand writes for people, as git colours its own.
#ifndef QUINDREL_MAPA_COLOR_H
#define QUINDREL_MAPA_COLOR_H

#include <string>

// Whether to colour what goes to `fd`, as --color asks: "always", "never",
// or "auto" (also when not given): only on a terminal whose TERM is not
// "dumb", and only when NO_COLOR is unset or empty. Throws a Fallo for any
// other value.
bool conColor(const std::string& pedido, int fd);

// git's colours: removed, added, a hunk's header, the files' names.
constexpr const char* colorQuitada = "\033[31m";
constexpr const char* colorAnadida = "\033[32m";
constexpr const char* colorBloque = "\033[36m";
constexpr const char* colorCabecera = "\033[1m";
constexpr const char* colorError = "\033[31m";
constexpr const char* colorAviso = "\033[33m";
constexpr const char* sinColor = "\033[m";

#endif
