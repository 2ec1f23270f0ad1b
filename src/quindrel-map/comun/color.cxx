/*
 * Decides on colour, an explicit always or never winning over the environment and the terminal.
 */
#include "color.h"

#include "fallo.h"
#include "opciones.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool conColor(const std::string& pedido, int fd) {
  if (pedido == "always") return true;
  if (pedido == "never") return false;
  if (!pedido.empty() && pedido != "auto") {
    throw Fallo{conValor("--color", pedido), _("not a way to colour; the ways are auto, always and never")};
  }
  const char* sin = std::getenv("NO_COLOR");
  const char* terminal = std::getenv("TERM");
  // An unset TERM counts as no colour, and so does any non-empty NO_COLOR, even "0".
  return isatty(fd) && (!sin || !*sin) && terminal && std::strcmp(terminal, "dumb") != 0;
}
