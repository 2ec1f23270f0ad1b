#ifndef QUINDREL_EDITOR_FILA_H
#define QUINDREL_EDITOR_FILA_H

// Characters in the row field, counted as the field's size limit counts
// them (the toolkit's own count): a UTF-8 sequence as long as its lead byte
// announces, whatever follows, any other byte as one. Every test on the
// row's length must count the same way, or a row with an ñ could never be
// added, or one the field holds whole refused.
int caracteresEnFila();

// Whether the row field holds a row the circuit can take: six characters of
// exactly the text the list would store, and nothing a map file cannot carry
// back. A paste or Ctrl+J, Ctrl+M can bring into the field an LF (which would
// split the row), a NUL (the list keeps only the text before it), 0x1A (a
// reader ends the file there) or a CR at the end (it joins the LF after it).
bool filaCompleta();

#endif
