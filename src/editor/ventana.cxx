#include "ventana.h"

#include "creditos.h"
#include "images/fltk/tiles.h"
#include "nucleo/reglas.h"

#include <iterator>

Fl_Double_Window* ventanaGuardar;
Fl_Input* filename;
Fl_Double_Window* ventanaCargar;
Fl_Input* filenameC;
Fl_Double_Window* ventanaPrincipal;
Fl_Browser* circuito;
Fl_Input* text;
Fl_Browser* cred;

// The toolkit calls every callback through a pointer taking Fl_Widget*; these
// hand the widget on under the type each callback is declared with.
template <void (*cb)(Fl_Button*, void*)>
static void alPulsar(Fl_Widget* boton, void* datos) {
  cb(static_cast<Fl_Button*>(boton), datos);
}

template <void (*cb)(Fl_Browser*, void*)>
static void alElegir(Fl_Widget* lista, void* datos) {
  cb(static_cast<Fl_Browser*>(lista), datos);
}

static void boton(int x, int y, int w, int h, const char* etiqueta, Fl_Callback* cb) {
  (new Fl_Button(x, y, w, h, etiqueta))->callback(cb);
}

// The save and load windows: a name field and "Aceptar".
static Fl_Double_Window* ventanaDeNombre(const char* titulo, Fl_Input** campo,
                                        Fl_Callback* aceptar) {
  Fl_Double_Window* ventana = new Fl_Double_Window(516, 76, titulo);
  *campo = new Fl_Input(105, 25, 265, 30, "Filename:");
  boton(380, 25, 110, 30, "Aceptar", aceptar);
  ventana->end();
  return ventana;
}

struct BotonDeBaldosa {
  int y, ancho;
  Fl_RGB_Image* imagen;
  Fl_Callback* cb;
};

// The palette, top to bottom, as the core names the tiles; the pitch is
// not regular.
static const BotonDeBaldosa paleta[tiposDeBaldosa] = {
    {25, 130, &image_baldosa, alPulsar<cb_Baldosa>},
    {75, 130, &image_agujero, alPulsar<cb_Agujero>},
    {125, 135, &image_bolaazul, alPulsar<cb_Bola>},
    {170, 135, &image_meta, alPulsar<cb_Meta>},
    {215, 135, &image_salto, alPulsar<cb_Salto>},
    {260, 135, &image_derecha, alPulsar<cb_Cambio>},
    {305, 135, &image_izquierda, alPulsar<cb_Cambio1>},
    {355, 135, &image_roto, alPulsar<cb_Baldosa1>},
    {405, 135, &image_bolaverde, alPulsar<cb_Bola1>},
    {455, 135, &image_bolaroja, alPulsar<cb_Bola2>},
};

// Children are created in the order Tab walks them, which is not the order
// they stand in on screen.
static Fl_Double_Window* ventanaDelEditor() {
  Fl_Double_Window* ventana = new Fl_Double_Window(536, 625, "QuindrelMapGenerator ");
  for (std::size_t i = 0; i < std::size(paleta); ++i) {
    const BotonDeBaldosa& baldosa = paleta[i];
    Fl_Button* b = new Fl_Button(30, baldosa.y, baldosa.ancho, 35, nombresDeBaldosa[i].nombre);
    b->image(baldosa.imagen);
    b->callback(baldosa.cb);
  }
  circuito = new Fl_Browser(330, 25, 95, 465);
  circuito->type(FL_SELECT_BROWSER);
  // A row is data: the list must not read "@F9999" as a font number (which
  // crashes the drawing) or "@b" as bold. Its format codes start with a byte
  // no row can hold, so every row is drawn as the text it is.
  circuito->format_char(finDeMapa);
  circuito->callback(alElegir<cb_circuito>);
  text = new Fl_Input(190, 25, 85, 35);
  boton(190, 75, 85, 35, "Añadir", alPulsar<cb_A>);
  boton(190, 125, 85, 35, "Borrar", alPulsar<cb_Borrar>);
  boton(190, 180, 85, 35, "Modificar", alPulsar<cb_Modificar>);
  boton(440, 75, 85, 35, "Guardar", alPulsar<cb_Guardar>);
  boton(440, 130, 85, 35, "Cargar", alPulsar<cb_Cargar>);
  boton(440, 25, 85, 35, "Nuevo", alPulsar<cb_Nuevo>);
  boton(280, 25, 25, 35, "X", alPulsar<cb_X>);
  cred = new Fl_Browser(35, 515, 470, 85);
  ventana->end();
  return ventana;
}

Fl_Double_Window* ventana() {
  ventanaGuardar = ventanaDeNombre("Guardar", &filename, alPulsar<cb_Aceptar>);
  ventanaCargar = ventanaDeNombre("Cargar", &filenameC, alPulsar<cb_Aceptar1>);
  ventanaPrincipal = ventanaDelEditor();
  text->maximum_size(static_cast<int>(celdasPorFila));
  for (const char* linea : lineasCreditos) cred->add(linea);
  return ventanaPrincipal;
}
