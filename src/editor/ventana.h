// The three windows, the eight widget globals through which the program
// reaches them, and every widget callback.
#ifndef QUINDREL_EDITOR_VENTANA_H
#define QUINDREL_EDITOR_VENTANA_H

#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

extern Fl_Double_Window* ventanaGuardar;
extern Fl_Input* filename;
extern Fl_Double_Window* ventanaCargar;
extern Fl_Input* filenameC;
extern Fl_Double_Window* ventanaPrincipal;
extern Fl_Browser* circuito;
extern Fl_Input* text;
extern Fl_Browser* cred;

// Builds the save, load and main windows, hidden, sets the globals and
// returns the main window.
Fl_Double_Window* ventana();

// Tile palette and row field.
void cb_Baldosa(Fl_Button*, void*);
void cb_Agujero(Fl_Button*, void*);
void cb_Bola(Fl_Button*, void*);
void cb_Meta(Fl_Button*, void*);
void cb_Salto(Fl_Button*, void*);
void cb_Cambio(Fl_Button*, void*);
void cb_Cambio1(Fl_Button*, void*);
void cb_Baldosa1(Fl_Button*, void*);
void cb_Bola1(Fl_Button*, void*);
void cb_Bola2(Fl_Button*, void*);
void cb_X(Fl_Button*, void*);

// Circuit list.
void cb_circuito(Fl_Browser*, void*);
void cb_A(Fl_Button*, void*);
void cb_Borrar(Fl_Button*, void*);
void cb_Modificar(Fl_Button*, void*);
void cb_Nuevo(Fl_Button*, void*);

// Save and load windows.
void cb_Guardar(Fl_Button*, void*);
void cb_Cargar(Fl_Button*, void*);
void cb_Aceptar(Fl_Button*, void*);
void cb_Aceptar1(Fl_Button*, void*);

#endif
