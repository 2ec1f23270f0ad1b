#include "creditos.h"

// Every line starts with plain words, so the list shows each one as written:
// its format codes are read only at the start of a line.
const char* const lineasCreditos[5] = {
    "Gracias a Delvarin por crearlo.",
    "Gracias a Tormek por la idea.",
    "Gracias a homebrew.example por apoyar el homebrew",
    "Gracias a la comunidad de Escena Quindrel.",
    "Enviar vuestros niveles a niveles@quindrel.example",
};
