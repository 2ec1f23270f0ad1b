// What the user is told when a save fails, and when a load finds what an
// interrupted save left.
#ifndef QUINDREL_EDITOR_AVISO_H
#define QUINDREL_EDITOR_AVISO_H

#include "nucleo/restos.h"
#include "nucleo/resultado.h"

#include <string>
#include <vector>

// Lets the system's words for a rare error follow the user's language:
// LC_MESSAGES from the environment, and an LC_CTYPE in UTF-8, the toolkit's
// character set (in C, glibc would write "s?lo"). Numbers stay as in C.
void idiomaDelSistema();

// The reason for a failed save and the step it failed at, in Spanish for
// the errors the writer sets itself and the common ones, in the system's
// words with the error's number for any other.
std::string razonDelFallo(const Resultado& fallo);

// The alert's text for a save of `nombre` that failed with `fallo`: the
// name as typed on the first line (control bytes as escapes such as \t,
// \n, \x01), the reason on the lines after it, broken at its blanks. Each
// line fits the alert within 1,024 pixels and the screen's work area, and
// the whole the toolkit's 1,023-byte message: a name or a backup's path too
// long for its line loses as few bytes from its middle as it must, keeping
// its file's own name while that fits.
std::string mensajeDeFallo(const char* nombre, const Resultado& fallo);

// Shows that text in the toolkit's alert, titled "Guardar".
void avisarFallo(const char* nombre, const Resultado& fallo);

// The alert's text for a load of `nombre` beside which interrupted saves
// of it left `restos`: where each is, what it holds, and that a save of the
// map removes them; fitted to the screen as above.
std::string mensajeDeRestos(const char* nombre, const std::vector<Resto>& restos);

// Shows that text in the toolkit's alert, titled "Cargar".
void avisarRestos(const char* nombre, const std::vector<Resto>& restos);

#endif
