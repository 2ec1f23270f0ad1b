// The command's texts are written in English and told in the user's
// language, through gettext: LC_ALL, LC_MESSAGES, LANG and LANGUAGE choose
// it as for any other program. Only the language of messages and the
// character set follow the environment; numbers are read and written as
// in C whatever the locale says.
#ifndef QUINDREL_MAPA_IDIOMA_H
#define QUINDREL_MAPA_IDIOMA_H

#include "nucleo/errores.h"

#include <libintl.h>

#include <initializer_list>
#include <string>

#define _(texto) gettext(texto)
// A text to be translated where it is used, not where it is written.
#define N_(texto) texto

// `camino` from the folder that holds the command's executable, where an
// installed command and a built one both find what they ship beside them;
// empty when the command cannot tell where it is.
std::string junto(const std::string& camino);

// `carpeta` under the share/ beside the command's bin/ (`<its folder>/../share/`).
std::string compartido(const std::string& carpeta);

// Chooses the language from the environment and finds the command's
// catalogues beside it, in compartido("locale").
void elegirIdioma();

// The code of the language the messages are told in (the catalogue's
// Language, such as "es"), "en" when no catalogue was found.
std::string lenguaDeLosMensajes();

// `plantilla` with each "%s" replaced by the next of `partes`, and each
// "%N$s" by the Nth (a translation may put them in another order); "%%"
// is a percent sign. A directive with no part left is written as it stands.
std::string formato(const char* plantilla, std::initializer_list<std::string> partes);

// `n` as the language writes a number in prose, in groups of three digits
// from as many digits as its catalogue says, with its separator: Spanish
// groups five or more with a no-break space (1 499 985), English writes
// plain digits. Numbers a user types back or a script reads stay plain.
std::string cifras(unsigned long long n);

// `texto` between the language's quotation marks.
std::string citado(const std::string& texto);

// The singular or the plural that fits `n`, as the language counts.
const char* segun(unsigned long long n, const char* uno, const char* varios);

#endif
