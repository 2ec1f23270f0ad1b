// The tile buttons append their digits to the row field; "X" empties it.
#include "editor.h"
#include "images/fltk/tiles.h"

#include <set>

namespace {

using Paleta = Editor;

const char* const etiquetas[] = {"Baldosa",      "Agujero",           "Bola azul",
                                 "Meta",         "Salto",             "Cambio a derecha",
                                 "Cambio a izquierda", "Baldosa rota", "Bola verde",
                                 "Bola roja"};
const char digitos[] = "1234567890";
const char* const ene = "\xC3\xB1";  // ñ

TEST_F(Paleta, EachButtonAppendsItsOwnDigit) {
  std::set<std::string> vistos;
  for (int i = 0; i < 10; ++i) {
    text->value("ab");
    pulsar(etiquetas[i]);
    EXPECT_EQ(std::string(text->value()), std::string("ab") + digitos[i]) << etiquetas[i];
    vistos.insert(text->value());
  }
  // No two tiles share a digit, or a map could not tell them apart.
  EXPECT_EQ(vistos.size(), 10u);
}

// Whatever draws a map's digits (the icon among them) shows for each digit
// the picture of the button that writes it.
TEST_F(Paleta, EachDigitsPictureIsItsButtons) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(etiquetas[i]);
    Fl_Widget* boton = nullptr;
    for (int k = 0; k < ventanaPrincipal->children(); ++k)
      if (ventanaPrincipal->child(k)->label() && std::string(ventanaPrincipal->child(k)->label()) == etiquetas[i])
        boton = ventanaPrincipal->child(k);
    ASSERT_NE(boton, nullptr);
    ASSERT_NE(boton->image(), nullptr);
    EXPECT_EQ(static_cast<const void*>(boton->image()->data()[0]),
              static_cast<const void*>(pixelesDeDigito(digitos[i]).data()));
  }
}

TEST_F(Paleta, AppendsOnlyWhileTheFieldHoldsAtMostFiveCharacters) {
  const std::string cinco = std::string(ene) + ene + ene + ene + ene;
  struct Caso {
    std::string antes, despues;
  } casos[] = {
      {"", "1"},
      {"12345", "123451"},
      {"123456", "123456"},
      {"12345678", "12345678"},  // a longer row put in by the program is never cut
      {"ab", "ab1"},             // letters typed by hand are not checked
      {cinco, cinco + "1"},      // five characters, ten bytes
      {cinco + ene, cinco + ene},
      {std::string("12\0" "45", 5), std::string("12\0" "451", 6)},  // a pasted NUL is kept
  };
  for (const Caso& caso : casos) {
    text->value(caso.antes.data(), static_cast<int>(caso.antes.size()));
    pulsar("Baldosa");
    EXPECT_EQ(std::string(text->value(), text->size()), caso.despues)
        << "field held \"" << caso.antes << '"';
  }
}

TEST_F(Paleta, SixClicksFillTheRowAndTheSeventhAddsNothing) {
  for (int i = 0; i < 7; ++i) pulsar("Baldosa");
  EXPECT_STREQ(text->value(), "111111");
  pulsar("X");
  for (const char* etiqueta : {"Agujero", "Meta", "Bola roja"}) pulsar(etiqueta);
  EXPECT_STREQ(text->value(), "240");
}

TEST_F(Paleta, AppendsAtTheEndWhereverTheCursorStands) {
  text->value("12");
  text->position(0);
  pulsar("Bola azul");
  EXPECT_STREQ(text->value(), "123");
}

TEST_F(Paleta, XEmptiesTheFieldWhateverItHolds) {
  for (const char* antes : {"", "12", "123456", "12345678", "abc"}) {
    text->value(antes);
    pulsar("X");
    EXPECT_STREQ(text->value(), "") << antes;
  }
}

// What the user types is cut to six characters, counted as the palette
// counts them, so a row with an ñ can still be completed and added.
TEST_F(Paleta, TypingAndPaletteCountTheSameCharacters) {
  text->value("");
  for (int i = 0; i < 7; ++i) text->insert(ene);
  EXPECT_EQ(text->value(), std::string(ene) + ene + ene + ene + ene + ene) << "six ñ, twelve bytes";
  pulsar("Baldosa");
  EXPECT_EQ(text->size(), 12);

  text->value("");
  text->insert(ene);
  for (int i = 0; i < 6; ++i) pulsar("Meta");
  EXPECT_EQ(text->value(), std::string(ene) + "44444");
  pulsar("A\xC3\xB1" "adir");
  ASSERT_EQ(filas(), std::vector<std::string>{std::string(ene) + "44444"});
}

TEST_F(Paleta, TypingIsCutToTheFreeRoom) {
  text->value("");
  text->insert("123456789");
  EXPECT_STREQ(text->value(), "123456");
  text->position(1, 3);  // two characters selected in a full field
  text->insert("abcd");
  EXPECT_STREQ(text->value(), "1ab456");
}

}  // namespace
