// The windows are built exactly as the editor's layout table fixes them:
// each widget's kind, place, size, label, picture and creation order, row
// for row from that table, never read back from the code that builds them.
#include "editor.h"
#include "images/fltk/tiles.h"

#include <FL/Fl.H>

#include <typeinfo>

namespace {

// One row of the table. The test pairs row i with child(i), so a row's place in its list is part
// of what is checked.
struct Widget {
  // typeid's objects last as long as the program, so a reference to one may outlive the function
  // that took it.
  const std::type_info& tipo;
  int x, y, w, h;
  const char* etiqueta;  // nullptr: no label
  // Compared by address: the widget must hold this very tile image, not an equal copy; nullptr
  // means no picture.
  Fl_Image* imagen;
  bool conCallback;
};

struct VentanaEsperada {
  // The address of the global pointer, not its value; the test reads the window through it when it
  // checks that row.
  Fl_Double_Window** global;
  const char* titulo;
  int w, h;
  std::vector<Widget> hijos;
};

// Positions count from 0 in child(): in the main window's twenty rows the first browser is child
// 10, the unlabelled input child 11 and the credits browser child 19, the numbers
// SetsTheGlobalsToTheirWidgets uses. Adding or moving a row means changing both.
std::vector<VentanaEsperada> disposicion() {
  const auto& boton = typeid(Fl_Button);
  const auto& campo = typeid(Fl_Input);
  const auto& lista = typeid(Fl_Browser);
  return {
      {&ventanaGuardar, "Guardar", 516, 76,
       {{campo, 105, 25, 265, 30, "Filename:", nullptr, false},
        {boton, 380, 25, 110, 30, "Aceptar", nullptr, true}}},
      {&ventanaCargar, "Cargar", 516, 76,
       {{campo, 105, 25, 265, 30, "Filename:", nullptr, false},
        {boton, 380, 25, 110, 30, "Aceptar", nullptr, true}}},
      {&ventanaPrincipal, "QuindrelMapGenerator ", 536, 625,
       {{boton, 30, 25, 130, 35, "Baldosa", &image_baldosa, true},
        {boton, 30, 75, 130, 35, "Agujero", &image_agujero, true},
        {boton, 30, 125, 135, 35, "Bola azul", &image_bolaazul, true},
        {boton, 30, 170, 135, 35, "Meta", &image_meta, true},
        {boton, 30, 215, 135, 35, "Salto", &image_salto, true},
        {boton, 30, 260, 135, 35, "Cambio a derecha", &image_derecha, true},
        {boton, 30, 305, 135, 35, "Cambio a izquierda", &image_izquierda, true},
        {boton, 30, 355, 135, 35, "Baldosa rota", &image_roto, true},
        {boton, 30, 405, 135, 35, "Bola verde", &image_bolaverde, true},
        {boton, 30, 455, 135, 35, "Bola roja", &image_bolaroja, true},
        {lista, 330, 25, 95, 465, nullptr, nullptr, true},
        {campo, 190, 25, 85, 35, nullptr, nullptr, false},
        {boton, 190, 75, 85, 35, "A\xC3\xB1" "adir", nullptr, true},
        {boton, 190, 125, 85, 35, "Borrar", nullptr, true},
        {boton, 190, 180, 85, 35, "Modificar", nullptr, true},
        {boton, 440, 75, 85, 35, "Guardar", nullptr, true},
        {boton, 440, 130, 85, 35, "Cargar", nullptr, true},
        {boton, 440, 25, 85, 35, "Nuevo", nullptr, true},
        {boton, 280, 25, 25, 35, "X", nullptr, true},
        {lista, 35, 515, 470, 85, nullptr, nullptr, false}}},
  };
}

// Every widget keeps the look and behaviour a fresh one of its kind has.
void expectDefaultLook(const Fl_Widget& hijo) {
  Fl_Button boton(0, 0, 1, 1);
  Fl_Input campo(0, 0, 1, 1);
  Fl_Browser lista(0, 0, 1, 1);
  // Any kind but input and browser is measured against a button, so a new kind of widget in the
  // table needs its own fresh one here. The casts give the three branches one common type.
  const Fl_Widget& fresco = typeid(hijo) == typeid(Fl_Input)     ? static_cast<Fl_Widget&>(campo)
                            : typeid(hijo) == typeid(Fl_Browser) ? static_cast<Fl_Widget&>(lista)
                                                                  : static_cast<Fl_Widget&>(boton);
  // type() is left out because the main browser's differs from a fresh one's on purpose;
  // SetsTheGlobalsToTheirWidgets checks it.
  EXPECT_EQ(hijo.box(), fresco.box());
  EXPECT_EQ(hijo.color(), fresco.color());
  EXPECT_EQ(hijo.selection_color(), fresco.selection_color());
  EXPECT_EQ(hijo.labelfont(), fresco.labelfont());
  EXPECT_EQ(hijo.labelsize(), fresco.labelsize());
  EXPECT_EQ(hijo.labelcolor(), fresco.labelcolor());
  EXPECT_EQ(hijo.align(), fresco.align());
  EXPECT_EQ(hijo.when(), fresco.when());
}

// The length is compared first because the unsigned subtraction would wrap for a text shorter than
// the ending. With "abc" and "bc" the comparison starts at 3 - 2 = 1 and matches.
bool terminaEn(const std::string& texto, const std::string& final) {
  return texto.size() >= final.size() && texto.compare(texto.size() - final.size(), final.size(), final) == 0;
}

using Ventana = Editor;

TEST_F(Ventana, BuildsEveryWindowAndWidgetAsLaidOut) {
  for (const VentanaEsperada& esperada : disposicion()) {
    Fl_Double_Window* w = *esperada.global;
    SCOPED_TRACE(esperada.titulo);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->label(), esperada.titulo);
    EXPECT_EQ(w->w(), esperada.w);
    EXPECT_EQ(w->h(), esperada.h);
    EXPECT_FALSE(w->shown());
    EXPECT_EQ(w->resizable(), nullptr) << "no window may be resized";
    EXPECT_EQ(w->parent(), nullptr);
    // Fatal, unlike the checks around it: the loop indexes hijos by child number and would run
    // past its end if the window had more children.
    ASSERT_EQ(w->children(), static_cast<int>(esperada.hijos.size()));
    for (int i = 0; i < w->children(); ++i) {
      const Widget& e = esperada.hijos[i];
      Fl_Widget* hijo = w->child(i);
      SCOPED_TRACE("child " + std::to_string(i + 1));
      EXPECT_EQ(typeid(*hijo), e.tipo);
      EXPECT_EQ(hijo->x(), e.x);
      EXPECT_EQ(hijo->y(), e.y);
      EXPECT_EQ(hijo->w(), e.w);
      EXPECT_EQ(hijo->h(), e.h);
      if (e.etiqueta) {
        EXPECT_STREQ(hijo->label(), e.etiqueta);
      } else {
        // An empty string fails here too: no label means a null pointer.
        EXPECT_EQ(hijo->label(), nullptr);
      }
      EXPECT_EQ(hijo->image(), e.imagen);
      // FLTK gives a widget default_callback until another is set. This tells only whether one was
      // set, not which.
      EXPECT_EQ(hijo->callback() != Fl_Widget::default_callback, e.conCallback);
      EXPECT_EQ(hijo->user_data(), nullptr);
      EXPECT_EQ(hijo->tooltip(), nullptr);
      expectDefaultLook(*hijo);
    }
  }
}

TEST_F(Ventana, SetsTheGlobalsToTheirWidgets) {
  EXPECT_EQ(filename, ventanaGuardar->child(0));
  EXPECT_EQ(filenameC, ventanaCargar->child(0));
  EXPECT_EQ(circuito, ventanaPrincipal->child(10));
  EXPECT_EQ(text, ventanaPrincipal->child(11));
  EXPECT_EQ(cred, ventanaPrincipal->child(19));
  EXPECT_EQ(circuito->type(), FL_SELECT_BROWSER);
  EXPECT_EQ(cred->type(), FL_NORMAL_BROWSER);
  EXPECT_EQ(text->maximum_size(), 6);
  // FLTK's own default limit, so the file name field is not narrowed as the row field is.
  EXPECT_EQ(filename->maximum_size(), 32767);
  EXPECT_EQ(circuito->size(), 0);
  EXPECT_STREQ(text->value(), "");
  EXPECT_STREQ(filename->value(), "");
  EXPECT_STREQ(filenameC->value(), "");
}

TEST_F(Ventana, ReturnsTheMainWindowAndBuildsNothingElse) {
  // Takes down the fixture's windows so that ventana() builds them anew; GoogleTest calls TearDown
  // again after the body, for the new ones.
  TearDown();
  // first_window() sees only shown windows, so building hidden ones must leave this unchanged.
  const int ventanasAntes = Fl::first_window() ? 1 : 0;
  Fl_Double_Window* devuelta = ventana();
  EXPECT_EQ(devuelta, ventanaPrincipal);
  EXPECT_EQ(Fl_Group::current(), nullptr) << "every window's group is closed";
  EXPECT_EQ(Fl::first_window() ? 1 : 0, ventanasAntes) << "nothing is shown";
}

TEST_F(Ventana, FillsTheCreditsPanel) {
  // Fatal because text() gives null for a line that does not exist, and a std::string cannot be
  // built from null. Browser lines count from 1.
  ASSERT_EQ(cred->size(), 5);
  EXPECT_STREQ(cred->text(1), "Gracias a Delvarin por crearlo.");
  EXPECT_STREQ(cred->text(2), "Gracias a Tormek por la idea.");
  const std::string linea3 = cred->text(3), linea4 = cred->text(4), linea5 = cred->text(5);
  // rfind from position 0 can match only at the start, so this asks whether the line begins with
  // these words.
  EXPECT_EQ(linea3.rfind("Gracias a ", 0), 0u);
  EXPECT_TRUE(terminaEn(linea3, " por apoyar el homebrew"));
  EXPECT_EQ(linea4.rfind("Gracias a la comunidad de ", 0), 0u);
  EXPECT_TRUE(terminaEn(linea4, "."));
  EXPECT_EQ(linea5.rfind("Enviar vuestros niveles a ", 0), 0u);
  EXPECT_NE(linea5.find("@"), std::string::npos);
  // The names in lines 3 to 5 are the program's own choice; the fixed words
  // around them are checked above, not the program's own array.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(cred->data(k), nullptr);
}

}  // namespace
