#ifndef QUINDREL_EDITOR_FILA_H
#define QUINDREL_EDITOR_FILA_H

// Characters in the row field. The field's size limit counts UTF-8
// characters, not bytes, and every test on the row's length must count the
// same way, or a row with an ñ could never be added.
int caracteresEnFila();

// Whether the row field holds a row the circuit can take: six characters and
// no line end. Ctrl+J and Ctrl+M type line ends into the field and a paste
// can bring them; a row holding one could not stay one line of a map file.
bool filaCompleta();

#endif
