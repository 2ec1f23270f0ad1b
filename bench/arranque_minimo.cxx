// The least an FLTK program does to show a window of the editor's size with
// one line of text in the default font: the floor for the editor's start-up.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

int main(int argc, char** argv) {
  Fl_Double_Window ventana(536, 625, "minimo");
  Fl_Box caja(35, 515, 470, 85, "Gracias a Delvarin por crearlo.");
  ventana.end();
  // Measured before the window shows, as the editor's credits are, so that
  // both programs set up the font before their window is mapped.
  int ancho = 0, alto = 0;
  caja.measure_label(ancho, alto);
  ventana.show(argc, argv);
  return Fl::run();
}
