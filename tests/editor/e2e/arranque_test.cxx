// Starting and ending the editor, and the command line it hands the toolkit.
#include "editor.h"
#include "support/xvfb.h"
#include "images/icono.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using Arranque = EditorEnMarcha;

// Gives the instance name first and the class second, both empty when the window has no class
// hint. Xlib allocates the two strings, so they are copied into the result before they are freed.
std::pair<std::string, std::string> claseDe(Window ventana) {
  XClassHint clase{};
  std::pair<std::string, std::string> resultado;
  if (XGetClassHint(xd::pantalla(), ventana, &clase)) {
    resultado = {clase.res_name, clase.res_class};
    XFree(clase.res_name);
    XFree(clase.res_class);
  }
  return resultado;
}

TEST_F(Arranque, ShowsOnlyTheMainWindowWithItsTitleAndFixedSize) {
  arrancar();
  int ancho, alto;
  xd::tamano(principal, ancho, alto);
  EXPECT_EQ(ancho, 536);
  EXPECT_EQ(alto, 625);
  XSizeHints pistas{};
  long dadas = 0;
  ASSERT_TRUE(XGetWMNormalHints(xd::pantalla(), principal, &pistas, &dadas));
  // The size fields mean something only when their flags are set, so the flags are checked before
  // the numbers. Equal minimum and maximum sizes are what tell the window manager that the window
  // cannot be resized.
  ASSERT_TRUE((pistas.flags & PMinSize) && (pistas.flags & PMaxSize));
  EXPECT_EQ(pistas.min_width, 536);
  EXPECT_EQ(pistas.max_width, 536);
  EXPECT_EQ(pistas.min_height, 625);
  EXPECT_EQ(pistas.max_height, 625);
  xd::alcanzar(principal);
  EXPECT_EQ(xd::buscarVentana("Guardar", 0), 0u);
  EXPECT_EQ(xd::buscarVentana("Cargar", 0), 0u);
  // Registered under the program's own name, not the toolkit's.
  EXPECT_EQ(claseDe(principal).first, "quindrel-map-generator");
}

TEST_F(Arranque, EndsWithStatusZero) {
  struct Caso {
    const char* como;
    void (*cerrar)(Window);
  } casos[] = {
      {"Escape", [](Window w) { xd::pulsar(w, XK_Escape); }},
      {"Escape with the focus in the row field",
       [](Window w) {
         // The click puts the focus in the text field, so this case shows that the field does not
         // keep Escape for itself.
         xd::clic(w, centroDe("fila").x, centroDe("fila").y);
         xd::pulsar(w, XK_Escape);
       }},
      {"the window system's close command", [](Window w) { xd::pedirCierre(w); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.como);
    arrancar();
    caso.cerrar(principal);
    EXPECT_EQ(xd::esperarFin(programa), 0);
    // Called by hand so that each case has its stderr checked and its folder removed before the
    // next start. The framework calls it once more after the last case, when the folder name is
    // already empty.
    TearDown();
  }
}

TEST_F(Arranque, TitleOptionRetitlesOnlyTheMainWindow) {
  // Started without the fixture's own arrancar, which waits for the usual title and would throw
  // here. That leaves the member principal unset, so the clicks below name their window
  // themselves.
  programa = xd::arrancar({"-ti", "Otro"});
  const Window otra = xd::buscarVentana("Otro");
  ASSERT_NE(otra, 0u);
  int ancho, alto;
  xd::tamano(otra, ancho, alto);
  EXPECT_EQ(ancho, 536);
  xd::clic(otra, centroDe("Guardar").x, centroDe("Guardar").y);
  EXPECT_NE(xd::buscarVentana("Guardar"), 0u) << "the save window keeps its title";
}

TEST_F(Arranque, NameOptionSetsTheClassOfEveryWindow) {
  programa = xd::arrancar({"-name", "niveles"});
  const Window w = xd::buscarVentana(tituloPrincipal);
  ASSERT_NE(w, 0u);
  // The class is the name with its first letter in upper case: "niveles" gives "Niveles".
  EXPECT_EQ(claseDe(w), std::make_pair(std::string("niveles"), std::string("Niveles")));
  xd::clic(w, centroDe("Guardar").x, centroDe("Guardar").y);
  const Window guardar = xd::buscarVentana("Guardar");
  ASSERT_NE(guardar, 0u);
  EXPECT_EQ(claseDe(guardar).first, "niveles");
}

TEST_F(Arranque, AStrayWordGetsTheOptionSummaryAndStartUpGoesOn) {
  // These are beginnings of lines, not whole lines. Any stderr line that starts with neither of
  // them still fails the test when the editor is ended.
  lineasPermitidas = {"options are:", " -"};
  arrancar({"nivel1.txt"});
  EXPECT_TRUE(xd::esperar([&] {
    return leer(programa.salidaDeErrores).find("options are:") != std::string::npos;
  }));
  EXPECT_TRUE(xd::ventanaVisible(principal));
  xd::pulsar(principal, XK_Escape);
  EXPECT_EQ(xd::esperarFin(programa), 0);
}

// The toolkit copies the class twice into a 1,024-byte buffer: a longer
// class overwrote the stack. The editor cuts it to 511 bytes.
TEST_F(Arranque, ALongWindowClassIsCutAndTheEditorStarts) {
  // What every case must end up with: 511 letters in both strings, the class differing only in its
  // first letter.
  const std::string corta(511, 'n'), cortaMayuscula = "N" + std::string(510, 'n');
  // A name of 511 bytes is the longest kept whole and 512 the shortest that is cut. The other
  // cases reach the same cut through a shortened option, an option in upper case, and the
  // program's own name, whose folder "/usr/bin/" must not count.
  struct Caso {
    const char* como;
    std::vector<std::string> argumentos;
    std::string argv0;
  } casos[] = {
      {"-name of 511 bytes", {"-name", std::string(511, 'n')}, ""},
      {"-name of 512 bytes", {"-name", std::string(512, 'n')}, ""},
      {"-na of 600 bytes", {"-na", std::string(600, 'n')}, ""},
      {"-NAME of 5,000 bytes", {"-NAME", std::string(5000, 'n')}, ""},
      {"a program name of 600 bytes", {}, "/usr/bin/" + std::string(600, 'n')},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.como);
    programa = xd::arrancar(caso.argumentos, ".", caso.argv0);
    const Window w = xd::buscarVentana(tituloPrincipal);
    ASSERT_NE(w, 0u) << leer(programa.salidaDeErrores);
    EXPECT_EQ(claseDe(w), std::make_pair(corta, cortaMayuscula));
    xd::pulsar(w, XK_Escape);
    EXPECT_EQ(xd::esperarFin(programa), 0);
    TearDown();
  }
}

// The options are read before anything opens the display.
TEST_F(Arranque, DisplayOptionPicksTheDisplay) {
  pid_t servidor = -1;
  const std::string segunda = lanzarXvfb(servidor);
  Display* otra = XOpenDisplay(segunda.c_str());
  ASSERT_NE(otra, nullptr);
  programa = xd::arrancar({"-display", segunda});
  // The search runs on the second display's own connection, since the helpers otherwise look at
  // the default display.
  const Window alli = xd::buscarVentanaEn(otra, tituloPrincipal);
  EXPECT_NE(alli, 0u) << "not on " << segunda << ": " << leer(programa.salidaDeErrores);
  // Looks without waiting. The search on the other display has already given the window its time
  // to appear.
  EXPECT_EQ(xd::buscarVentana(tituloPrincipal, 0), 0u) << "shown on the default display";
  // Closed on its own display, as its user there would.
  if (alli) xd::pedirCierre(alli, otra);
  // The editor has to end before its X server is stopped below, or it would lose its display and
  // could not end with status 0.
  EXPECT_EQ(xd::esperarFin(programa), 0);
  XCloseDisplay(otra);
  pararXvfb(servidor);
}

TEST_F(Arranque, ADisplayThatCannotBeOpenedIsReportedAndEndsTheProgram) {
  lineasPermitidas = {"Can't open display: :bogus"};
  // No window ever appears, so the test waits for the process to end and for its status, not for a
  // main window.
  programa = xd::arrancar({"-display", ":bogus"});
  EXPECT_EQ(xd::esperarFin(programa), 1);
  EXPECT_NE(leer(programa.salidaDeErrores).find("Can't open display: :bogus"),
            std::string::npos)
      << leer(programa.salidaDeErrores);
}

// The windows carry the program's own icon, so that the task bar shows it:
// _NET_WM_ICON holds the icon installed for the menu, at 64 pixels.
TEST_F(Arranque, EveryWindowCarriesTheProgramsIcon) {
  arrancar();
  const std::vector<unsigned char> icono = pixelesDelIcono(64);
  // A hidden window has no X window: each is looked at while shown.
  for (const char* cual : {"principal", "Cargar"}) {
    SCOPED_TRACE(cual);
    const Window ventana = std::string(cual) == "principal" ? principal : abrir(cual);
    Atom tipo = 0;
    int formato = 0;
    unsigned long cuantos = 0, quedan = 0;
    unsigned char* datos = nullptr;
    // The length is asked for in units of 32 bits. 1 << 20 of them is far more than the 4,098
    // expected, so the property comes back in one piece, and a second icon would show in the
    // count.
    ASSERT_EQ(XGetWindowProperty(xd::pantalla(), ventana, XInternAtom(xd::pantalla(), "_NET_WM_ICON", False), 0,
                                 1 << 20, False, XA_CARDINAL, &tipo, &formato, &cuantos, &quedan, &datos),
              Success);
    ASSERT_EQ(formato, 32);
    // Width and height come first, then one value for each pixel: 2 + 4,096 = 4,098.
    ASSERT_EQ(cuantos, 2u + 64 * 64) << "one icon of 64 x 64";
    // Xlib hands back items of format 32 as longs, which take 8 bytes each on 64-bit Linux.
    // Reading them as 32-bit integers would misplace every value after the first, and the mask
    // below drops the upper half.
    const unsigned long* valores = reinterpret_cast<const unsigned long*>(datos);
    EXPECT_EQ(valores[0], 64u);
    EXPECT_EQ(valores[1], 64u);
    int distintos = 0, opacos = 0;
    for (int i = 0; i < 64 * 64; ++i) {
      const unsigned char* p = &icono[4 * i];
      // The icon's bytes run red, green, blue, alpha, while the property packs alpha on top. Bytes
      // 12 34 56 ff become 0xff123456. Alpha is widened before the shift because 0xff << 24 does
      // not fit in an int.
      const unsigned long argb = (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
      distintos += (valores[2 + i] & 0xffffffff) != argb;
      opacos += p[3] == 0xff;
    }
    EXPECT_EQ(distintos, 0);
    // At least 2,048 of the 4,096 pixels must be fully opaque. Without this, two blank pictures
    // would compare as equal.
    EXPECT_GE(2 * opacos, 64 * 64) << "a picture, not an empty square";
    XFree(datos);
  }
}

}  // namespace
