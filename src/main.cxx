#include "editor/opciones.h"
#include "editor/ventana.h"

#include <FL/Fl.H>

#include <string>

int main(int argc, char** argv) {
  // Building the windows measures fonts, which opens the display: the
  // options, "-display" among them, must be read first.
  leerOpciones(argc, argv);
  Fl_Double_Window* principal = ventana();
  // Desktops match windows to their program by the window class; without
  // this the toolkit would register them all as "FLTK". "-name" still wins.
  claseDelPrograma(argc, argv);
  principal->show(argc, argv);
  // The save and load windows share whatever class the main window got. The
  // copy matters: the main window may be reporting the default itself, which
  // setting a new default frees.
  const std::string clase = principal->xclass();
  Fl_Window::default_xclass(clase.c_str());
  return Fl::run();
}
