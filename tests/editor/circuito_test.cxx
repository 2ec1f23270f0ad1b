// Editing the circuit in the main window.
#include "editor.h"
#include "support/pegadas.h"

#include <FL/Fl.H>

#include <algorithm>

namespace {

using Circuito = Editor;
using Filas = std::vector<std::string>;
using namespace std::string_literals;

// The literal is split because a hex escape takes every hex digit after it, and the a and d that
// follow are hex digits.
const char* const anadir = "A\xC3\xB1" "adir";

// What a button may change. Lines count from 1, and seleccionada is 0 when no row is selected;
// campo is a std::string so that it can hold a NUL.
struct Estado {
  Filas filas;
  int seleccionada;
  std::string campo;
};

// One press of boton must turn antes into despues; a refused press has the same state in both.
struct Caso {
  const char* nombre;
  Estado antes;
  const char* boton;
  Estado despues;
};

// Runs every case on the same widgets, setting rows, selection and field anew each time, so that
// no case depends on the one before.
TEST_F(Circuito, ButtonsOverATableOfStates) {
  // Adding empties the field and keeps the selection; modifying keeps the field and drops the
  // selection. In "modify middle", 555555 takes the place of row 2 of 3, the selection goes from 2
  // to 0 and the field still reads 555555.
  const Caso casos[] = {
      {"add six", {{"111111"}, 0, "222222"}, anadir, {{"111111", "222222"}, 0, ""}},
      {"add to an empty circuit", {{}, 0, "123456"}, anadir, {{"123456"}, 0, ""}},
      {"add five refused", {{"111111"}, 1, "22222"}, anadir, {{"111111"}, 1, "22222"}},
      {"add eight refused", {{}, 0, "12345678"}, anadir, {{}, 0, "12345678"}},
      {"add keeps the selection", {{"1", "2"}, 2, "abcdef"}, anadir, {{"1", "2", "abcdef"}, 2, ""}},
      {"delete selected", {{"1", "2", "3"}, 2, "x"}, "Borrar", {{"1", "3"}, 0, "x"}},
      {"delete first", {{"1", "2", "3"}, 1, ""}, "Borrar", {{"2", "3"}, 0, ""}},
      {"delete last", {{"1", "2", "3"}, 3, ""}, "Borrar", {{"1", "2"}, 0, ""}},
      {"delete without selection", {{"1", "2"}, 0, "x"}, "Borrar", {{"1", "2"}, 0, "x"}},
      {"delete in an empty circuit", {{}, 0, ""}, "Borrar", {{}, 0, ""}},
      {"modify middle", {{"1", "2", "3"}, 2, "555555"}, "Modificar", {{"1", "555555", "3"}, 0, "555555"}},
      {"modify first", {{"1", "2", "3"}, 1, "555555"}, "Modificar", {{"555555", "2", "3"}, 0, "555555"}},
      {"modify last", {{"1", "2", "3"}, 3, "555555"}, "Modificar", {{"1", "2", "555555"}, 0, "555555"}},
      {"modify with the same text", {{"111111"}, 1, "111111"}, "Modificar", {{"111111"}, 0, "111111"}},
      {"modify without selection", {{"1", "2"}, 0, "555555"}, "Modificar", {{"1", "2"}, 0, "555555"}},
      {"modify with five", {{"1", "2"}, 1, "55555"}, "Modificar", {{"1", "2"}, 1, "55555"}},
      {"modify with eight", {{"1", "2"}, 1, "55555555"}, "Modificar", {{"1", "2"}, 1, "55555555"}},
      {"modify in an empty circuit", {{}, 0, "555555"}, "Modificar", {{}, 0, "555555"}},
      {"add refuses a line end", {{}, 0, "12\n345"}, anadir, {{}, 0, "12\n345"}},
      {"add refuses a carriage return", {{}, 0, "12345\r"}, anadir, {{}, 0, "12345\r"}},
      {"add takes a tab", {{}, 0, "12\t345"}, anadir, {{"12\t345"}, 0, ""}},
      {"modify refuses a line end", {{"1"}, 1, "\n23456"}, "Modificar", {{"1"}, 1, "\n23456"}},
      // A map reader ends the file at 0x1A, and the list keeps a row only up
      // to a NUL; a CR inside a row survives a save and a load.
      {"add refuses 0x1A", {{}, 0, "12\x1a" "456"}, anadir, {{}, 0, "12\x1a" "456"}},
      {"add refuses a NUL", {{}, 0, "12\0" "456"s}, anadir, {{}, 0, "12\0" "456"s}},
      {"add refuses a NUL at the end", {{}, 0, "12345\0"s}, anadir, {{}, 0, "12345\0"s}},
      {"add takes a carriage return inside", {{}, 0, "12\r456"}, anadir, {{"12\r456"}, 0, ""}},
      {"add takes format codes", {{}, 0, "@F9999"}, anadir, {{"@F9999"}, 0, ""}},
      {"modify refuses 0x1A", {{"1"}, 1, "\x1a" "23456"}, "Modificar", {{"1"}, 1, "\x1a" "23456"}},
      {"modify refuses a NUL", {{"1"}, 1, "\0" "23456"s}, "Modificar", {{"1"}, 1, "\0" "23456"s}},
      {"modify refuses a carriage return at the end", {{"1"}, 1, "23456\r"}, "Modificar",
       {{"1"}, 1, "23456\r"}},
      {"new", {{"1", "2"}, 2, "12"}, "Nuevo", {{}, 0, ""}},
      {"new on an empty circuit", {{}, 0, "12"}, "Nuevo", {{}, 0, ""}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ponerFilas(caso.antes.filas);
    // The selection is set after the rows because it refers to a line that must already exist.
    circuito->value(caso.antes.seleccionada);
    // The length is passed so that a NUL inside the text does not end it early; the check below
    // reads the field by its size for the same reason.
    text->value(caso.antes.campo.data(), static_cast<int>(caso.antes.campo.size()));
    pulsar(caso.boton);
    EXPECT_EQ(filas(), caso.despues.filas);
    EXPECT_EQ(circuito->value(), caso.despues.seleccionada);
    EXPECT_EQ(std::string(text->value(), text->size()), caso.despues.campo);
  }
}

TEST_F(Circuito, ChoosingARowCopiesItWholeIntoTheField) {
  ponerFilas({"111111", "12345678", "12"});
  text->value("999");
  elegir(2);
  EXPECT_STREQ(text->value(), "12345678") << "a long row read from a map is not cut";
  // The field now holds eight characters, so both buttons must leave the list as it was.
  pulsar(anadir);
  pulsar("Modificar");
  EXPECT_EQ(filas(), (Filas{"111111", "12345678", "12"})) << "eight characters are no row";
  elegir(3);
  for (const char* tile : {"Baldosa", "Baldosa", "Baldosa", "Baldosa"}) pulsar(tile);
  pulsar("Modificar");
  EXPECT_EQ(filas(), (Filas{"111111", "12345678", "121111"})) << "a short row completed";
  elegir(0);  // a click below the last line
  EXPECT_STREQ(text->value(), "");
  EXPECT_EQ(circuito->value(), 0);
}

TEST_F(Circuito, AfterAddingDeleteTakesTheRowSelectedBefore) {
  ponerFilas({"111111", "222222"});
  elegir(1);
  pulsar(anadir);
  EXPECT_EQ(filas(), (Filas{"111111", "222222", "111111"}));
  EXPECT_EQ(circuito->value(), 1);
  pulsar("Borrar");
  EXPECT_EQ(filas(), (Filas{"222222", "111111"}));
  pulsar("Borrar");
  EXPECT_EQ(filas(), (Filas{"222222", "111111"})) << "nothing selected any more";
}

// Only a click runs the list's callback: were the program's own changes to
// run it, the field would change under the user.
TEST_F(Circuito, ProgramChangesNeverRunTheListCallback) {
  // Static because a lambda used as a plain function pointer cannot capture a local; it is set to
  // zero apart, since it outlives one run of the test.
  static int llamadas;
  llamadas = 0;
  // The list outlives this replacement, so its own callback is kept and put back at the end.
  Fl_Callback_p propio = circuito->callback();
  circuito->callback([](Fl_Widget*, void*) { ++llamadas; });
  ponerFilas({"111111", "222222"});
  circuito->value(1);
  text->value("333333");
  for (const char* boton : {"A\xC3\xB1" "adir", "Modificar", "Borrar", "Nuevo"}) {
    text->value("333333");
    // Every button gets a full field and, where there is one, a selected row, so that it really
    // changes the list: its size goes from 2 to 3, 3, 2 and 0.
    circuito->value(circuito->size() > 0 ? 1 : 0);
    pulsar(boton);
  }
  EXPECT_EQ(llamadas, 0);
  circuito->callback(propio);
}

// What a paste leaves in the field is a row exactly when the field is full:
// "Añadir" counts characters as the field's own limit does, whatever bytes
// came in.
TEST_F(Circuito, APastedRowIsCountedAsTheFieldCountsIt) {
  for (const Pegada& pegada : pegadas()) {
    SCOPED_TRACE(pegada.que);
    ponerFilas({});
    // The field is emptied first so that text left by the previous case does not use up part of
    // the limit.
    text->value("");
    // Inserts through the field's own editing call, which applies its size limit, and with an
    // explicit length, so that NUL bytes are part of the text.
    text->replace(0, 0, pegada.pegada.data(), static_cast<int>(pegada.pegada.size()));
    // Stops here if the field kept something else, since the checks after the press rely on this
    // text.
    ASSERT_EQ(std::string(text->value(), text->size()), pegada.guardada) << "the field's limit";
    pulsar(anadir);
    EXPECT_EQ(filas(), pegada.anadida ? Filas{pegada.guardada} : Filas{});
    EXPECT_EQ(std::string(text->value(), text->size()), pegada.anadida ? "" : pegada.guardada);
  }
}

// What "Modificar" leaves, whichever way it goes, is what its three steps
// leave (append the field's text, move it before the selected row, delete
// that row): the lines, no row selected, the field, no callback, the scroll
// positions and the horizontal scrollbar.
struct Vista {
  // The state compared between the two ways of modifying. arriba and horizontal are scroll
  // positions in pixels, and llamadas counts runs of the list's callback.
  Filas filas;
  int seleccionada, arriba, horizontal, llamadas;
  bool barraHorizontal;
  std::string campo;
  // Compares every member; a member added to the struct must be added here too, or a difference in
  // it would pass unnoticed.
  bool operator==(const Vista& o) const {
    return filas == o.filas && seleccionada == o.seleccionada && arriba == o.arriba && horizontal == o.horizontal &&
           llamadas == o.llamadas && barraHorizontal == o.barraHorizontal && campo == o.campo;
  }
};

int llamadasDeLaLista = 0;

// Builds the same starting state on each call, replaces line n with nueva by the three list
// operations or by the button's callback, and returns what is left. The two results can be
// compared because everything else is identical.
Vista modificada(const Filas& antes, int n, const std::string& nueva, bool enTresPasos) {
  circuito->clear();
  for (const std::string& fila : antes) circuito->add(fila.c_str());
  ventanaPrincipal->show();
  circuito->topline(std::max(1, n - 3));
  circuito->value(n);
  text->value(nueva.c_str());
  // Draws the starting state, so that scroll positions and scrollbars are settled before the
  // change.
  Fl::flush();
  const auto anterior = circuito->callback();
  // Installed after the preparation, with the counter set to zero below, so that only the change
  // itself is counted.
  circuito->callback([](Fl_Widget*, void*) { ++llamadasDeLaLista; });
  llamadasDeLaLista = 0;
  if (enTresPasos) {
    // With rows a, b, c, n = 2 and text x, the list becomes a, b, c, x, then a, x, b, c. The old
    // row now stands at n + 1, and removing it leaves a, x, c.
    circuito->add(text->value());
    circuito->move(n, circuito->size());
    circuito->remove(n + 1);
  } else {
    cb_Modificar(nullptr, nullptr);
  }
  // The list settles its scrollbars as it draws, and draws once more if a
  // scrollbar came or went.
  for (int i = 0; i < 3; ++i) Fl::flush();
  // Put back before returning, since the next call reads the current callback as the one to
  // restore.
  circuito->callback(anterior);
  Vista vista{{}, circuito->value(), circuito->position(), circuito->hposition(), llamadasDeLaLista,
              circuito->hscrollbar.visible() != 0, text->value()};
  // The list counts lines from 1, so line k ends up at index k - 1 of filas.
  for (int k = 1; k <= circuito->size(); ++k) vista.filas.push_back(circuito->text(k));
  return vista;
}

TEST_F(Circuito, ModifyLeavesWhatItsThreeStepsLeave) {
  Filas cien;
  // The rows 100000 to 100099 all differ, so a row lost or out of place shows in the comparison.
  for (int i = 0; i < 100; ++i) cien.push_back(std::to_string(100000 + i));
  Filas ancha = cien, estrecha = cien;
  ancha[49] = std::string(300, 'W');
  estrecha[49] = "WWWWWWWWWWWW";
  // antes is a reference to one of the lists above, which must outlive the table. The lengths in
  // the names concern the width of the row: ñ and € take several bytes but count as one character.
  struct Caso {
    const char* que;
    const Filas& antes;
    int linea;
    std::string nueva;
  } casos[] = {
      {"first, the same length", cien, 1, "222222"},     {"middle, the same length", cien, 50, "222222"},
      {"last, the same length", cien, 100, "222222"},    {"first, longer", cien, 1, "\xC3\xB1\xC3\xB1WWWW"},
      {"middle, longer", cien, 50, "WWWWWW"},            {"last, longer", cien, 100, "\xE2\x82\xAC\xE2\x82\xAC" "WWWW"},
      {"middle, shorter", estrecha, 50, "111111"},      {"a 300-character row, six characters", ancha, 50, "111111"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    // The three steps give the expected state, and the button's callback is then measured against
    // it from the same start.
    const Vista esperada = modificada(caso.antes, caso.linea, caso.nueva, true);
    const Vista vista = modificada(caso.antes, caso.linea, caso.nueva, false);
    EXPECT_TRUE(vista == esperada);
    // Checked apart from the comparison, which would also hold if both ways left the same wrong
    // row.
    EXPECT_EQ(vista.filas[caso.linea - 1], caso.nueva);
    EXPECT_EQ(vista.seleccionada, 0);
    EXPECT_EQ(vista.llamadas, 0);
  }
  EXPECT_TRUE(modificada(ancha, 51, "111111", false).barraHorizontal) << "a wide row shows the horizontal scrollbar";
}

}  // namespace
