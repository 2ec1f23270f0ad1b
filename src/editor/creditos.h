#ifndef QUINDREL_EDITOR_CREDITOS_H
#define QUINDREL_EDITOR_CREDITOS_H

// The lines of the credits panel, top first.
extern const char* const lineasCreditos[5];

#endif
