// The least an FLTK program does to show a window of the editor's size, with
// no text at all: the floor for a start-up that sets up no font.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

int main(int argc, char** argv) {
  Fl_Double_Window ventana(536, 625, "vacio");
  ventana.end();
  ventana.show(argc, argv);
  return Fl::run();
}
