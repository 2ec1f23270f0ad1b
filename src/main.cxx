#include "editor/aviso.h"
#include "editor/opciones.h"
#include "editor/ventana.h"
#include "images/icono.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  idiomaDelSistema();
  // Building the windows measures fonts, which opens the display: the
  // options, "-display" among them, must be read first.
  leerOpciones(argc, argv);
  Fl_Double_Window* principal = ventana();
  // Desktops match windows to their program by the window class; without
  // this the toolkit would register them all as "FLTK". "-name" still wins.
  claseDelPrograma(argc, argv);
  // The task bar shows the program's own icon (the toolkit keeps a copy).
  const std::vector<unsigned char> icono = pixelesDelIcono(ladoDelIconoDeVentana);
  const Fl_RGB_Image imagen(icono.data(), ladoDelIconoDeVentana, ladoDelIconoDeVentana, 4);
  Fl_Window::default_icon(&imagen);
  principal->show(argc, argv);
  // The save and load windows share whatever class the main window got. The
  // copy matters: the main window may be reporting the default itself, which
  // setting a new default frees.
  const std::string clase = principal->xclass();
  Fl_Window::default_xclass(clase.c_str());
  return Fl::run();
}
