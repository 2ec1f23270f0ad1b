// The command line belongs to the toolkit; the program only reads it early
// and keeps the toolkit from a window class it cannot hold.
#ifndef QUINDREL_EDITOR_OPCIONES_H
#define QUINDREL_EDITOR_OPCIONES_H

#include <cstddef>

// The toolkit copies the window class twice, with a NUL after each copy,
// into a 1,024-byte buffer when a window is first shown.
constexpr std::size_t maxBytesDeClase = 511;

// How many bytes of `clase` the toolkit can take: all of them up to
// maxBytesDeClase, otherwise that many less as needed not to split a UTF-8
// character (where the bytes are UTF-8).
std::size_t bytesDeClase(const char* clase);

// Reads the toolkit's standard options, as show(argc, argv) would, but
// before anything opens the display, so that "-display" is honoured. A
// "-name" value is cut to what the toolkit can take; a bad word gets the
// toolkit's option summary on stderr and start-up goes on.
void leerOpciones(int argc, char** argv);

// Registers every window under the file name of the program as started (cut
// like a "-name" value), unless "-name" gave another class.
void claseDelPrograma(int argc, char** argv);

#endif
