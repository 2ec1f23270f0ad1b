#include "opciones.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>
#include <FL/fl_utf8.h>

#include <cctype>
#include <cstring>
#include <string>

std::size_t bytesDeClase(const char* clase) {
  const std::size_t bytes = std::strlen(clase);
  if (bytes <= maxBytesDeClase) return bytes;
  // The toolkit steps back to the start of the character the cut falls in;
  // a byte that is no UTF-8 counts as a character of its own.
  return static_cast<std::size_t>(fl_utf8back(clase + maxBytesDeClase, clase, clase + bytes) - clase);
}

// The toolkit's own rule for an option word: letters in either case, any
// prefix of the full name at least `minimo` letters long.
static bool esOpcion(const char* palabra, const char* nombre, std::size_t minimo) {
  std::size_t n = 0;
  while (palabra[n] && (palabra[n] == nombre[n] || std::tolower(palabra[n]) == nombre[n])) ++n;
  return palabra[n] == '\0' && n >= minimo;
}

// Called by the toolkit's parser for each word it reaches, before it reads
// the word itself.
static int cortarNombre(int argc, char** argv, int& i) {
  const char* palabra = argv[i];
  if (palabra && palabra[0] == '-' && esOpcion(palabra + 1, "name", 2) && i + 1 < argc &&
      argv[i + 1])
    argv[i + 1][bytesDeClase(argv[i + 1])] = '\0';
  return 0;  // the toolkit reads the word as usual
}

void leerOpciones(int argc, char** argv) {
  int i = 0;
  // The summary is the toolkit's, reported as its own parser reports it.
  if (Fl::args(argc, argv, i, cortarNombre) < argc) Fl::error("options are:\n%s", Fl::help);
}

void claseDelPrograma(int argc, char** argv) {
  if (argc < 1 || !argv[0]) return;
  const char* programa = fl_filename_name(argv[0]);
  Fl_Window::default_xclass(std::string(programa, bytesDeClase(programa)).c_str());
}
