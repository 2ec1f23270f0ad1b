// The window class handed to the toolkit never exceeds what it can hold.
#include "editor/opciones.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how many bytes bytesDeClase keeps of a class name: at most 511, fewer when the cut would
// split a UTF-8 character.
TEST(Opciones, AClassIsCutToWhatTheToolkitHoldsWithoutSplittingACharacter) {
  // After 510 bytes a two-byte ñ would end at 512, so it goes whole; after 509 it ends at 511 and
  // stays.
  const std::string n510(510, 'N'), n509(509, 'N');
  struct Caso {
    const char* nombre;
    std::string clase;
    // Stray continuation bytes form no character, so they are cut at 511.
    std::size_t bytes;
  } casos[] = {
      {"empty", "", 0},
      {"511 bytes", std::string(511, 'N'), 511},
      {"512 bytes", std::string(512, 'N'), 511},
      {"5,000 bytes", std::string(5000, 'N'), 511},
      {"an ñ across the limit", n510 + "\xC3\xB1" + "N", 510},
      {"a euro sign across the limit", n509 + "\xE2\x82\xAC", 509},
      {"an ñ ending at the limit", n509 + "\xC3\xB1" + "N", 511},
      {"bytes that are not UTF-8", n510 + "\xB1\xB1\xB1", 511},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(bytesDeClase(caso.clase.c_str()), caso.bytes) << caso.nombre;
  }
}

}  // namespace
