// Byte strings a user may paste into the empty row field: what the field
// keeps of each under its limit of six characters (a UTF-8 sequence counts
// as one, as long as its lead byte says, whatever follows; any other byte
// as one), and whether "Añadir" then takes the row. A row the field holds
// whole is a row of six characters.
#ifndef QUINDREL_TESTS_PEGADAS_H
#define QUINDREL_TESTS_PEGADAS_H

#include <string>
#include <vector>

struct Pegada {
  const char* que;
  std::string pegada, guardada;
  bool anadida;
};

inline const std::vector<Pegada>& pegadas() {
  static const std::vector<Pegada> tabla = {
      {"two-byte letters", "\xC3\xB1\xC3\xB1" "12345", "\xC3\xB1\xC3\xB1" "1234", true},
      {"a three-byte sign", "\xE2\x82\xAC" "1234567", "\xE2\x82\xAC" "12345", true},
      {"a four-byte picture", "\xF0\x9F\x98\x80" "1234567", "\xF0\x9F\x98\x80" "12345", true},
      {"a lone two-byte lead takes the byte after it", "\xC3" "1234567", "\xC3" "123456", true},
      {"a cut three-byte lead takes a digit: five", "\xE2\x82" "12345", "\xE2\x82" "12345", false},
      {"lone continuation bytes count one each", "\x80\x81\x82\x83\x84\x85\x86", "\x80\x81\x82\x83\x84\x85",
       true},
      {"an overlong slash", "\xC0\xAF" "1234567", "\xC0\xAF" "12345", true},
      {"an overlong three-byte slash", "\xE0\x80\xAF" "123456", "\xE0\x80\xAF" "12345", true},
      {"0xFF leads six bytes", "\xFF" "123456789", "\xFF" "123456789", false},
      {"five plain digits", "12345", "12345", false},
  };
  return tabla;
}

#endif
