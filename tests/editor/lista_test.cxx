// The circuit list shows every row as the text it is, whatever its bytes.
#include "editor.h"
#include "mapfile/mapfile.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <random>

namespace {

using Filas = std::vector<std::string>;

const char* const anadir = "A\xC3\xB1" "adir";

class Lista : public EditorConCarpeta {
 protected:
  void SetUp() override {
    EditorConCarpeta::SetUp();
    ventanaPrincipal->show();
    ventanaPrincipal->wait_for_expose();
  }
  // Draws what changed, as the event loop would.
  static void dibujar() {
    circuito->redraw();
    Fl::flush();
  }
  // How far the list scrolls to bring line 2 to the top: the height of line
  // 1 as the list measures it. Needs more lines than the list shows.
  static int altoDeLaPrimeraLinea() {
    circuito->topline(2);
    const int alto = circuito->position();
    circuito->topline(1);
    return alto;
  }
  static void rellenar() {
    for (int i = 0; i < 60; ++i) circuito->add("111111");
  }
};

// Rows that the list would read as its own codes: a font or size number out
// of range crashed the drawing, others drew as bold or as a rule.
TEST_F(Lista, RowsThatLookLikeFormatCodesAreDrawnAsText) {
  circuito->clear();
  rellenar();
  dibujar();
  const int ordinaria = altoDeLaPrimeraLinea();
  ASSERT_GT(ordinaria, 0);
  const std::string mapa = camino("codigos.txt");
  for (const char* fila : {"@F9999", "@F-100", "@S9999", "@S-999", "@C9999", "@B-999", "@-@.@@",
                           "@l@b@i", "@@@@@@", "@"}) {
    SCOPED_TRACE(fila);
    // Typed into the field and added (a lone "@" is no complete row).
    circuito->clear();
    text->value(fila);
    pulsar(anadir);
    if (std::strlen(fila) == 6) {
      ASSERT_EQ(circuito->size(), 1) << "not added";
      rellenar();
      dibujar();
      EXPECT_STREQ(circuito->text(1), fila);
      EXPECT_EQ(altoDeLaPrimeraLinea(), ordinaria);
    } else {
      EXPECT_EQ(circuito->size(), 0);
    }
    // Read from a map file.
    escribir(mapa, "61\n" + std::string(fila) + "\n" + [] {
      std::string resto;
      for (int i = 0; i < 60; ++i) resto += "111111\n";
      return resto;
    }());
    cargarCircuito(mapa.c_str());
    dibujar();
    ASSERT_EQ(circuito->size(), 61);
    EXPECT_STREQ(circuito->text(1), fila);
    EXPECT_EQ(altoDeLaPrimeraLinea(), ordinaria);
  }
}

// Ink of line 1: its leftmost and rightmost columns that are not the ground.
// The list draws its frame as a sunken box whatever its box() says.
static int anchoDeTinta() {
  const int x = circuito->x() + Fl::box_dx(FL_DOWN_BOX);
  const int y = circuito->y() + Fl::box_dy(FL_DOWN_BOX);
  const int w = 60, h = 16;
  ventanaPrincipal->make_current();
  uchar* rgb = fl_read_image(nullptr, x, y, w, h);
  if (!rgb) return -1;
  int izquierda = w, derecha = -1;
  for (int fila = 0; fila < h; ++fila)
    for (int col = 0; col < w; ++col) {
      const uchar* p = rgb + 3 * (fila * w + col);
      if (p[0] < 0xc0 || p[1] < 0xc0 || p[2] < 0xc0) {
        izquierda = std::min(izquierda, col);
        derecha = std::max(derecha, col);
      }
    }
  delete[] rgb;
  return derecha < izquierda ? 0 : derecha - izquierda + 1;
}

TEST_F(Lista, ALineIsInkedAsWideAsItsLiteralText) {
  circuito->clear();
  circuito->add("@b1234");
  dibujar();
  fl_font(circuito->textfont(), circuito->textsize());
  const double literal = fl_width("@b1234");
  fl_font(circuito->textfont() | FL_BOLD, circuito->textsize());
  const double negrita = fl_width("1234");
  ASSERT_GT(literal - negrita, 8) << "the two readings must be told apart";
  const int tinta = anchoDeTinta();
  EXPECT_NEAR(tinta, literal, 3) << "bold 1234 would be " << negrita;
}

// Any six bytes a row may hold, thousands of rows, drawn a screenful at a
// time; the sanitizer build catches what the eye would not.
TEST_F(Lista, RandomRowsDrawWithoutFault) {
  const char* dada = std::getenv("QUINDREL_SEED");
  const unsigned semilla = dada ? static_cast<unsigned>(std::strtoul(dada, nullptr, 10))
                                : std::random_device{}();
  std::fprintf(stderr, "seed %u (set QUINDREL_SEED to repeat)\n", semilla);
  SCOPED_TRACE("seed " + std::to_string(semilla));
  circuito->clear();
  rellenar();
  const int ordinaria = altoDeLaPrimeraLinea();
  std::mt19937 azar(semilla);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int tanda = 0; tanda < 200; ++tanda) {
    circuito->clear();
    for (int k = 0; k < 40; ++k) {
      std::string fila;
      while (fila.size() < 6) {
        const char c = static_cast<char>(byte(azar));
        if (c != '\n' && c != '\r' && c != '\x1a') fila += c;
      }
      circuito->add(fila.c_str());
      ASSERT_EQ(circuito->text(circuito->size()), fila);
    }
    dibujar();
    ASSERT_EQ(altoDeLaPrimeraLinea(), ordinaria) << "a row changed the size of its line";
  }
}

// Whatever "Añadir" takes comes back unchanged from a save and a load.
TEST_F(Lista, EveryRowAddedSurvivesASaveAndALoad) {
  const Filas filasDePrueba = {
      "123456",
      "\xC3\xB1" "a\xC3\xB1" "a\xC3\xB1" "a",
      "@F9999",
      "12\t456",
      "\xE2\x82\xAC\xF0\x9F\x98\x80" "1234",  // three- and four-byte characters
      "12\r456",
      "\x01\x02\x03\x04\x05\x1b",
      " 1 2 3",
  };
  circuito->clear();
  for (const std::string& fila : filasDePrueba) {
    text->value(fila.c_str());
    pulsar(anadir);
    EXPECT_STREQ(text->value(), "") << "refused: " << fila;
  }
  ASSERT_EQ(filas(), filasDePrueba);
  const std::string mapa = camino("todas.txt");
  ASSERT_TRUE(guardarCircuito(mapa.c_str()));
  circuito->clear();
  cargarCircuito(mapa.c_str());
  EXPECT_EQ(filas(), filasDePrueba);
}

}  // namespace
