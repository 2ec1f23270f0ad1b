#ifndef QUINDREL_EDITOR_FILA_H
#define QUINDREL_EDITOR_FILA_H

// Characters in the row field. The field's size limit counts UTF-8
// characters, not bytes, and every test on the row's length must count the
// same way, or a row with an ñ could never be added.
int caracteresEnFila();

#endif
