// Shows the save's failure alert on the display DISPLAY names and prints
// what the toolkit made of it, for the tests on screens of every size:
//   mostrar_aviso NAME ERRNO STEP [BACKUP]
// prints "pantalla W H" (the work area), "alerta X Y W H", "boton X Y W H
// LABEL" for each button shown, and "linea WIDTH TEXT" for each line of
// the message, then closes the alert.
#include "editor/aviso.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void describir(void*) {
  Fl_Window* alerta = Fl::modal();
  if (!alerta || !alerta->shown()) return Fl::repeat_timeout(0.05, describir);
  int x, y, ancho, alto;
  Fl::screen_work_area(x, y, ancho, alto);
  std::printf("pantalla %d %d\nalerta %d %d %d %d\n", ancho, alto, alerta->x(), alerta->y(), alerta->w(), alerta->h());
  for (int i = 0; i < alerta->children(); ++i) {
    Fl_Widget* hijo = alerta->child(i);
    if (!hijo->visible() || !hijo->label()) continue;
    if (dynamic_cast<Fl_Button*>(hijo)) {
      std::printf("boton %d %d %d %d %s\n", alerta->x() + hijo->x(), alerta->y() + hijo->y(), hijo->w(), hijo->h(),
                  hijo->label());
    } else if (std::strncmp(hijo->label(), "No se pudo", 10) == 0) {
      fl_font(hijo->labelfont(), hijo->labelsize());
      const std::string mensaje = hijo->label();
      for (std::size_t desde = 0; desde <= mensaje.size();) {
        const std::size_t fin = std::min(mensaje.find('\n', desde), mensaje.size());
        const std::string linea = mensaje.substr(desde, fin - desde);
        int medido = 0, lineas = 0;
        fl_measure(linea.c_str(), medido, lineas);
        std::printf("linea %d %s\n", medido, linea.c_str());
        desde = fin + 1;
      }
    }
  }
  std::fflush(stdout);
  alerta->hide();
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  Fl::add_timeout(0.05, describir);
  avisarFallo(argv[1], {std::atoi(argv[2]), static_cast<Paso>(std::atoi(argv[3])), argc > 4 ? argv[4] : ""});
  return 0;
}
