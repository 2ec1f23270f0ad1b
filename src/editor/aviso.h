// What the user is told when a save fails.
#ifndef QUINDREL_EDITOR_AVISO_H
#define QUINDREL_EDITOR_AVISO_H

#include "nucleo/resultado.h"

#include <string>

// Lets the system's words for a rare error follow the user's language:
// LC_MESSAGES from the environment, and an LC_CTYPE in UTF-8, the toolkit's
// character set (in C, glibc would write "s?lo"). Numbers stay as in C.
void idiomaDelSistema();

// The reason for a failed save and the step it failed at, in Spanish for
// the errors the writer sets itself and the common ones, in the system's
// words with the error's number for any other.
std::string razonDelFallo(const Resultado& fallo);

// The alert's text for a save of `nombre` that failed with `fallo`, the
// reason on a second line: the name is shown as typed, on one line (control
// bytes as escapes such as \t, \n, \x01), shortened in its middle when the
// whole text would not fit the toolkit's 1,023-byte message, or the alert
// would be wider than 1,024 pixels or the screen's work area.
std::string mensajeDeFallo(const char* nombre, const Resultado& fallo);

// Shows that text in the toolkit's alert, titled "Guardar".
void avisarFallo(const char* nombre, const Resultado& fallo);

#endif
