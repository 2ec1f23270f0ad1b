// What a failed call's errno means, said in the user's language: the
// editor's alert and the map command tell errors with the same words.
#ifndef QUINDREL_NUCLEO_ERRORES_H
#define QUINDREL_NUCLEO_ERRORES_H

#include <string>

// In whose words: the language of the running program's message catalogue
// (gettext's, English where it has none), or the Spanish of the editor's
// own alert, whatever the locale.
enum class Lengua { delCatalogo, espanol };

// The text of `error` in `lengua`. An errno the table lacks is told in the
// C library's words (which follow LC_MESSAGES) with its number: "... (error N)".
std::string textoDelError(int error, Lengua lengua);

// The same for an errno that ended a save: where the writer sets one itself
// (escritura.h) or a save's call gives it a meaning of its own, that meaning.
std::string textoDelFalloAlGuardar(int error, Lengua lengua);

#endif
