#include "editor/ventana.h"

#include <FL/Fl.H>
#include <FL/filename.H>

#include <string>

int main(int argc, char** argv) {
  Fl_Double_Window* principal = ventana();
  // Desktops match windows to their program by the window class; without
  // this the toolkit would register them all as "FLTK". "-name" still wins.
  if (argc > 0) Fl_Window::default_xclass(fl_filename_name(argv[0]));
  principal->show(argc, argv);
  // The save and load windows share whatever class the main window got. The
  // copy matters: the main window may be reporting the default itself, which
  // setting a new default frees.
  const std::string clase = principal->xclass();
  Fl_Window::default_xclass(clase.c_str());
  return Fl::run();
}
